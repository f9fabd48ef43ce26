// SPDX-License-Identifier: MIT
#include "storage/tr_string_index.h"

#include <sys/mman.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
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
  bool operator==(const SlotAllocator<U>&) const {
    return true;
  }
};

}  // namespace

// Open addressing with linear probing. The 32-bit hashes lie in one array
// and the offsets in another, slot for slot: a probe reads the hashes only,
// and compares strings only where a hash agrees. The hashes of a whole run
// fit the processor's nearer caches, so a new string, the common case on
// insertion, is known to be new without a trip to memory; growing places
// every string again without reading it.
struct TRStringIndex {
  template <typename T>
  using Array = std::vector<T, SlotAllocator<T>>;
  Array<uint32_t> hashes;   // 0: empty; a power of two in size, or empty
  Array<uint32_t> offsets;  // beside each hash, its string's offset
  std::size_t count = 0;
};

namespace {

constexpr std::size_t smallestSize = 64;

// Never 0, which marks an empty slot.
uint32_t shortHash(std::size_t hash) {
  auto folded = static_cast<uint32_t>(hash ^ (hash >> 32));
  return folded != 0 ? folded : 1;
}

std::size_t mask(const TRStringIndex* index) { return index->hashes.size() - 1; }

// The slot of the string equal to string, or the empty slot where it would
// go; the index has at least one empty slot.
std::size_t probe(const TRStringIndex* index, const char* base, const char* string, uint32_t hash) {
  std::size_t at = hash & mask(index);
  for (;;) {
    uint32_t filed = index->hashes[at];
    if (filed == 0) return at;
    if (filed == hash && std::strcmp(base + index->offsets[at], string) == 0) return at;
    at = (at + 1) & mask(index);
  }
}

void place(TRStringIndex* index, uint32_t offset, uint32_t hash) {
  std::size_t at = hash & mask(index);
  while (index->hashes[at] != 0) at = (at + 1) & mask(index);
  index->hashes[at] = hash;
  index->offsets[at] = offset;
}

// Keeps the load at most three quarters: a missing string is then known to
// be missing within a cache line or two of hashes.
void makeRoomForOneMore(TRStringIndex* index) {
  std::size_t size = index->hashes.size();
  if (size != 0 && (index->count + 1) * 4 <= size * 3) return;
  std::size_t grown = size == 0 ? smallestSize : size * 2;
  TRStringIndex::Array<uint32_t> oldHashes(grown, 0);
  TRStringIndex::Array<uint32_t> oldOffsets(grown, 0);
  oldHashes.swap(index->hashes);
  oldOffsets.swap(index->offsets);
  for (std::size_t i = 0; i < oldHashes.size(); ++i) {
    if (oldHashes[i] != 0) place(index, oldOffsets[i], oldHashes[i]);
  }
}

}  // namespace

std::size_t TRStringIndexHash(std::string_view string) { return std::hash<std::string_view>()(string); }

TRStringIndex* TRCreateStringIndex() { return new TRStringIndex; }

void TRFreeStringIndex(TRStringIndex* index) { delete index; }

std::optional<uint32_t> TRStringIndexFind(const TRStringIndex* index, const char* base, const char* string,
                                          std::size_t hash) {
  if (index->count == 0) return std::nullopt;
  std::size_t at = probe(index, base, string, shortHash(hash));
  if (index->hashes[at] == 0) return std::nullopt;
  return index->offsets[at];
}

void TRStringIndexAdd(TRStringIndex* index, uint32_t offset, std::size_t hash) {
  makeRoomForOneMore(index);
  place(index, offset, shortHash(hash));
  ++index->count;
}

void TRStringIndexRemove(TRStringIndex* index, const char* base, uint32_t offset) {
  if (index->count == 0) return;
  const char* string = base + offset;
  std::size_t hole = probe(index, base, string, shortHash(TRStringIndexHash(string)));
  // An equal string elsewhere is the filed one.
  if (index->hashes[hole] == 0 || index->offsets[hole] != offset) return;
  // Move later members of the probe run back into the hole, so that no
  // lookup stops early at it.
  for (std::size_t at = (hole + 1) & mask(index); index->hashes[at] != 0; at = (at + 1) & mask(index)) {
    std::size_t home = index->hashes[at] & mask(index);
    // The member may move when its home does not lie cyclically in (hole, at].
    bool homeInRange = hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (!homeInRange) {
      index->hashes[hole] = index->hashes[at];
      index->offsets[hole] = index->offsets[at];
      hole = at;
    }
  }
  index->hashes[hole] = 0;
  --index->count;
}
