// SPDX-License-Identifier: MIT
#include "platform/tr_hash_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <vector>

struct TRPrototype {};
const TRPrototype TRStrPrototype{};

// Open addressing with linear probing: one flat array of (hash, pointer)
// slots, so a lookup touches one or two cache lines and an insertion
// allocates nothing but the occasional bigger array. The string table asks
// once or more for every string of every provider.
namespace {

// Slots of a large table lie in huge pages where the system offers them:
// every lookup of a new string lands on a page of its own, and with small
// pages most of its time goes to finding the page rather than the slot.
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

struct TRHashTable {
  struct Slot {
    std::size_t hash;
    const char* string;  // null: empty
  };
  std::vector<Slot, SlotAllocator<Slot>> slots;  // a power of two in size, or empty
  std::size_t count = 0;
};

namespace {

constexpr std::size_t smallestSize = 16;

std::size_t hashOf(const char* string) { return std::hash<std::string_view>()(string); }

std::size_t mask(const TRHashTable* table) { return table->slots.size() - 1; }

// The slot holding a string equal to string, or the empty slot where it
// would go; the table has at least one empty slot.
std::size_t probe(const TRHashTable* table, const char* string, std::size_t hash) {
  std::size_t at = hash & mask(table);
  for (;;) {
    const TRHashTable::Slot& slot = table->slots[at];
    if (!slot.string) return at;
    if (slot.hash == hash && std::strcmp(slot.string, string) == 0) return at;
    at = (at + 1) & mask(table);
  }
}

void resize(TRHashTable* table, std::size_t size) {
  std::vector<TRHashTable::Slot, SlotAllocator<TRHashTable::Slot>> old(size, TRHashTable::Slot{0, nullptr});
  old.swap(table->slots);
  for (const TRHashTable::Slot& slot : old) {
    if (!slot.string) continue;
    std::size_t at = slot.hash & mask(table);
    while (table->slots[at].string) at = (at + 1) & mask(table);
    table->slots[at] = slot;
  }
}

// Keeps the load at most one half: a string not in the table, the common
// case, is then known to be missing after a probe or two in the same cache
// line.
void makeRoomForOneMore(TRHashTable* table) {
  std::size_t size = table->slots.size();
  if (size != 0 && (table->count + 1) * 2 <= size) return;
  std::size_t wanted = size == 0 ? smallestSize : size * 2;
  while ((table->count + 1) * 2 > wanted) wanted *= 2;
  resize(table, wanted);
}

}  // namespace

TRHashTable* TRCreateHashTable(const TRPrototype& /*prototype*/, unsigned capacity, const void* /*info*/) {
  auto* table = new TRHashTable;
  if (capacity > 0) {
    std::size_t size = smallestSize;
    while (std::size_t{capacity} * 2 > size) size *= 2;
    resize(table, size);
  }
  return table;
}

std::size_t TRHashOfString(const char* string) { return hashOf(string); }

const char* TRHashGet(const TRHashTable* table, const char* string) { return TRHashGet(table, string, hashOf(string)); }

const char* TRHashGet(const TRHashTable* table, const char* string, std::size_t hash) {
  if (table->count == 0) return nullptr;
  return table->slots[probe(table, string, hash)].string;
}

const char* TRHashInsert(TRHashTable* table, const char* string) { return TRHashInsert(table, string, hashOf(string)); }

const char* TRHashInsert(TRHashTable* table, const char* string, std::size_t hash) {
  makeRoomForOneMore(table);
  TRHashTable::Slot& slot = table->slots[probe(table, string, hash)];
  if (!slot.string) {
    slot = {hash, string};
    ++table->count;
  }
  return slot.string;
}

const char* TRHashRemove(TRHashTable* table, const char* string) {
  if (table->count == 0) return nullptr;
  std::size_t hole = probe(table, string, hashOf(string));
  const char* stored = table->slots[hole].string;
  if (!stored) return nullptr;
  // Move later members of the probe run back into the hole, so that no
  // lookup stops early at it.
  for (std::size_t at = (hole + 1) & mask(table); table->slots[at].string; at = (at + 1) & mask(table)) {
    std::size_t home = table->slots[at].hash & mask(table);
    // The member may move when its home does not lie cyclically in (hole, at].
    bool homeInRange = hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (!homeInRange) {
      table->slots[hole] = table->slots[at];
      hole = at;
    }
  }
  table->slots[hole] = {0, nullptr};
  --table->count;
  return stored;
}

void TRHashRelocate(TRHashTable* table, std::ptrdiff_t distance) {
  // Contents, and so hashes and slots, stay as they are: only the pointers
  // move.
  for (TRHashTable::Slot& slot : table->slots) {
    if (slot.string) slot.string = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(slot.string) + distance);
  }
}

void TREmptyHashTable(TRHashTable* table) {
  std::fill(table->slots.begin(), table->slots.end(), TRHashTable::Slot{0, nullptr});
  table->count = 0;
}

void TRFreeHashTable(TRHashTable* table) { delete table; }
