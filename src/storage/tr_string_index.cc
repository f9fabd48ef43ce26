// SPDX-License-Identifier: MIT
#include "storage/tr_string_index.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace {

// Slots of a large index lie in huge pages where the system offers them:
// every lookup of a new string lands on a page of its own, and with small
// pages much of its time goes to finding the page rather than the slot.
template <typename T>
struct SlotAllocator {
  using value_type = T;
  static constexpr std::size_t hugePage = std::size_t{2} << 20;
  SlotAllocator() = default;
  template <typename U>
  SlotAllocator(const SlotAllocator<U>&) {}
  T* allocate(std::size_t count) {
    std::size_t bytes = count * sizeof(T);
    if (bytes < hugePage) return static_cast<T*>(::operator new(bytes));
    bytes = (bytes + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, bytes);
    if (!memory) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: small pages serve too
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t count) {
    if (count * sizeof(T) < hugePage) {
      ::operator delete(memory);
    } else {
      std::free(memory);
    }
  }
  template <typename U>
  bool operator==(const SlotAllocator<U>&) const { return true; }
};

}  // namespace

// Open addressing with linear probing over one flat array. A slot keeps 32
// bits of the hash beside the offset: a probe compares strings only when
// those agree, and growing places every string again without reading it.
struct TRStringIndex {
  struct Slot {
    uint32_t offset;  // noOffset: empty
    uint32_t hash;
  };
  std::vector<Slot, SlotAllocator<Slot>> slots;  // a power of two in size, or empty
  std::size_t count = 0;
};

namespace {

constexpr uint32_t noOffset = 0xFFFFFFFFu;
constexpr std::size_t smallestSize = 64;

uint32_t shortHash(std::size_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }

std::size_t mask(const TRStringIndex* index) { return index->slots.size() - 1; }

// The slot of the string equal to string, or the empty slot where it would
// go; the index has at least one empty slot.
std::size_t probe(const TRStringIndex* index, const char* base, const char* string, uint32_t hash) {
  std::size_t at = hash & mask(index);
  for (;;) {
    const TRStringIndex::Slot& slot = index->slots[at];
    if (slot.offset == noOffset) return at;
    if (slot.hash == hash && std::strcmp(base + slot.offset, string) == 0) return at;
    at = (at + 1) & mask(index);
  }
}

void place(TRStringIndex* index, TRStringIndex::Slot slot) {
  std::size_t at = slot.hash & mask(index);
  while (index->slots[at].offset != noOffset) at = (at + 1) & mask(index);
  index->slots[at] = slot;
}

// Keeps the load at most three quarters: a missing string, the common case
// on insertion, is then known to be missing within a cache line or two.
void makeRoomForOneMore(TRStringIndex* index) {
  std::size_t size = index->slots.size();
  if (size != 0 && (index->count + 1) * 4 <= size * 3) return;
  std::vector<TRStringIndex::Slot, SlotAllocator<TRStringIndex::Slot>> old(size == 0 ? smallestSize : size * 2, TRStringIndex::Slot{noOffset, 0});
  old.swap(index->slots);
  for (const TRStringIndex::Slot& slot : old) {
    if (slot.offset != noOffset) place(index, slot);
  }
}

}  // namespace

std::size_t TRStringIndexHash(std::string_view string) { return std::hash<std::string_view>()(string); }

TRStringIndex* TRCreateStringIndex() { return new TRStringIndex; }

void TRFreeStringIndex(TRStringIndex* index) { delete index; }

std::optional<uint32_t> TRStringIndexFind(const TRStringIndex* index, const char* base, const char* string,
                                          std::size_t hash) {
  if (index->count == 0) return std::nullopt;
  const TRStringIndex::Slot& slot = index->slots[probe(index, base, string, shortHash(hash))];
  if (slot.offset == noOffset) return std::nullopt;
  return slot.offset;
}

void TRStringIndexAdd(TRStringIndex* index, uint32_t offset, std::size_t hash) {
  makeRoomForOneMore(index);
  place(index, {offset, shortHash(hash)});
  ++index->count;
}

void TRStringIndexRemove(TRStringIndex* index, const char* base, uint32_t offset) {
  if (index->count == 0) return;
  const char* string = base + offset;
  std::size_t hole = probe(index, base, string, shortHash(TRStringIndexHash(string)));
  if (index->slots[hole].offset != offset) return;  // an equal string elsewhere is the filed one
  // Move later members of the probe run back into the hole, so that no
  // lookup stops early at it.
  for (std::size_t at = (hole + 1) & mask(index); index->slots[at].offset != noOffset; at = (at + 1) & mask(index)) {
    std::size_t home = index->slots[at].hash & mask(index);
    // The member may move when its home does not lie cyclically in (hole, at].
    bool homeInRange = hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (!homeInRange) {
      index->slots[hole] = index->slots[at];
      hole = at;
    }
  }
  index->slots[hole] = {noOffset, 0};
  --index->count;
}
