// SPDX-License-Identifier: MIT
// The entries of an open cache, field by field, with their type lists.
#include "cache/offercache_handle.h"

using namespace offercache_internal;

namespace {

// Counts the words of a list up to its zero terminator; list 0 means none and gives 0. Words 12,
// 30, 0 from the list's start give 2.
std::size_t listLength(const offercache& c, uint16_t list) {
  std::size_t count = 0;
  if (list == 0) return 0;
  while (listWord(c, list + static_cast<uint32_t>(count)) != 0) ++count;
  return count;
}

// The n-th string (from 0) of the list in field of entry index; null for a bad index, no list, or
// n past the last string.
const char* listString(const offercache* cache, std::size_t index, std::size_t field, std::size_t n) {
  // A NULL handle answers as the empty cache does.
  if (cache == nullptr || index >= cache->entryCount) return nullptr;
  const offercache& c = *cache;
  uint16_t list = entryHalf(c, static_cast<uint32_t>(index), field);
  if (list == 0) return nullptr;
  // The check made sure every list ends inside the area.
  for (std::size_t i = 0;; ++i) {
    uint32_t word = listWord(c, list + static_cast<uint32_t>(i));
    if (word == 0) return nullptr;
    if (i == n) return stringAt(c, word);
  }
}

}  // namespace

extern "C" {

size_t offercache_entry_count(const offercache* cache) { return cache ? cache->entryCount : 0; }

int offercache_get_entry(const offercache* cache, size_t index, offercache_entry* entry) {
  if (cache == nullptr || entry == nullptr || index >= cache->entryCount) return -1;
  const offercache& c = *cache;
  uint32_t n = static_cast<uint32_t>(index);
  // Flags are read first because the kind is derived from them; a spell checker flag wins over
  // filter, and filter over print filter.
  entry->flags = entryHalf(c, n, entryAt::flags);
  entry->kind = kindOfFlags(entry->flags);
  entry->message = stringAt(c, entryWord(c, n, entryAt::message));
  entry->port = stringAt(c, entryWord(c, n, entryAt::port));
  entry->path = stringAt(c, entryWord(c, n, entryAt::path));
  entry->user_data = stringAt(c, entryWord(c, n, entryAt::userData));
  entry->host = stringAt(c, entryWord(c, n, entryAt::host));
  entry->provider = stringAt(c, entryWord(c, n, entryAt::provider));
  // The word is stored unsigned and reinterpreted as signed here.
  entry->timeout = static_cast<int32_t>(entryWord(c, n, entryAt::timeout));
  // Both counts walk their lists on every call, so the cost grows with the list lengths.
  entry->send_type_count = listLength(c, entryHalf(c, n, entryAt::sendTypes));
  entry->return_type_count = listLength(c, entryHalf(c, n, entryAt::returnTypes));
  return 0;
}

const char* offercache_send_type(const offercache* cache, size_t index, size_t n) {
  return listString(cache, index, entryAt::sendTypes, n);
}

const char* offercache_return_type(const offercache* cache, size_t index, size_t n) {
  return listString(cache, index, entryAt::returnTypes, n);
}

}  // extern "C"
