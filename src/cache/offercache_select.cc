// SPDX-License-Identifier: MIT
// The queries a menu asks: which entries apply to a selection, which filters
// convert a type, which spell checkers know a language, which print filters
// exist. Each walks the heads list and judges a type group once by its
// head's lists, then takes the group's members through their next chain.
#include <algorithm>
#include <cstring>

#include "cache/offercache_handle.h"

using namespace offercache_internal;

namespace {

bool listHolds(const offercache& c, uint16_t list, const char* text) {
  if (list == 0) return false;
  for (uint32_t word = list;; ++word) {
    uint32_t offset = listWord(c, word);
    if (offset == 0) return false;
    if (std::strcmp(stringAt(c, offset), text) == 0) return true;
  }
}

// Empty lists apply to anything; else one type in common is enough.
bool listMeets(const offercache& c, uint16_t list, const char* const* types, std::size_t count) {
  if (list == 0) return true;
  for (std::size_t i = 0; i < count; ++i) {
    if (types[i] != nullptr && listHolds(c, list, types[i])) return true;
  }
  return false;
}

// The first `capacity` entry numbers in cache order: groups interleave in
// the table, so the numbers are kept as a max-heap in the caller's array
// while the groups are walked, then sorted.
class Collector {
 public:
  Collector(std::size_t* found, std::size_t capacity) : found_(found), capacity_(found ? capacity : 0) {}

  void add(std::size_t index) {
    if (total_ < capacity_) {
      found_[total_] = index;
      std::push_heap(found_, found_ + total_ + 1);
    } else if (capacity_ > 0 && index < found_[0]) {
      std::pop_heap(found_, found_ + capacity_);
      found_[capacity_ - 1] = index;
      std::push_heap(found_, found_ + capacity_);
    }
    ++total_;
  }

  std::size_t finish() {
    std::sort_heap(found_, found_ + std::min(total_, capacity_));
    return total_;
  }

 private:
  std::size_t* found_;
  std::size_t capacity_;
  std::size_t total_ = 0;
};

template <typename GroupTest>
std::size_t collect(const offercache* cache, offercache_kind kind, GroupTest groupApplies, std::size_t* found,
                    std::size_t capacity) {
  Collector collector(found, capacity);
  // A NULL handle answers as the empty cache does.
  if (cache == nullptr) return collector.finish();
  const offercache& c = *cache;
  for (uint32_t g = 0; g < c.headCount; ++g) {
    uint32_t number = readBigEndian32(c.file, c.headsOffset + 4 * std::size_t{g});
    if (!groupApplies(entryHalf(c, number - 1, entryAt::sendTypes), entryHalf(c, number - 1, entryAt::returnTypes))) {
      continue;
    }
    // The check made sure each chain runs forward inside the table.
    for (;;) {
      if (kindOfFlags(entryHalf(c, number - 1, entryAt::flags)) == kind) collector.add(number - 1);
      int16_t next = static_cast<int16_t>(entryHalf(c, number - 1, entryAt::next));
      if (next <= 0) break;
      number = static_cast<uint32_t>(next);
    }
  }
  return collector.finish();
}

}  // namespace

extern "C" {

size_t offercache_services(const offercache* cache, const char* const* send_types, size_t send_count,
                           const char* const* return_types, size_t return_count, size_t* found, size_t capacity) {
  if (send_types == nullptr) send_count = 0;
  if (return_types == nullptr) return_count = 0;
  return collect(
      cache, OFFERCACHE_MESSAGE,
      [&](uint16_t send, uint16_t returns) {
        const offercache& c = *cache;
        return listMeets(c, send, send_types, send_count) && listMeets(c, returns, return_types, return_count);
      },
      found, capacity);
}

size_t offercache_filters(const offercache* cache, const char* from, const char* to, size_t* found, size_t capacity) {
  if (from == nullptr) return 0;  // no type to convert from
  return collect(
      cache, OFFERCACHE_FILTER,
      [&](uint16_t send, uint16_t returns) {
        return listHolds(*cache, send, from) && (to == nullptr || listHolds(*cache, returns, to));
      },
      found, capacity);
}

size_t offercache_spell_checkers(const offercache* cache, const char* language, size_t* found, size_t capacity) {
  return collect(
      cache, OFFERCACHE_SPELL_CHECKER,
      [&](uint16_t languages, uint16_t) { return language != nullptr && listHolds(*cache, languages, language); },
      found, capacity);
}

size_t offercache_print_filters(const offercache* cache, size_t* found, size_t capacity) {
  return collect(
      cache, OFFERCACHE_PRINT_FILTER, [](uint16_t, uint16_t) { return true; }, found, capacity);
}

}  // extern "C"
