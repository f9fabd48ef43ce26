// SPDX-License-Identifier: MIT
// A small valid cache file, written byte by byte in the file's order, and
// the helpers that write its numbers: a fixture for readers of the cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = (v >> 16) & 0xFF;
  b[at + 2] = (v >> 8) & 0xFF;
  b[at + 3] = v & 0xFF;
}

inline void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = v & 0xFF;
}

// A valid cache of three entries: 1 and 3 share their types (group 0), 2 is
// alone (group 1). Strings "\0open\0T\0en\0" (offsets 0, 1, 6, 8); lists:
// [1] T 0, [3] en open 0, [6] en 'o' 0, heads [9] 1 2 0.
inline std::vector<uint8_t> validCache() {
  const char strings[] = "\0open\0T\0en";  // 11 bytes with the final NUL
  const uint32_t stringsSize = 11;
  const uint32_t entryCount = 3;
  const uint32_t stringsOffset = 44 + 48 * entryCount;
  const uint32_t listsOffset = (stringsOffset + stringsSize + 3) & ~3u;
  const uint32_t lists[] = {0, 6, 0, 8, 1, 0, 8, 'o', 0, 1, 2, 0};
  const uint32_t listWords = 12;
  std::vector<uint8_t> b(listsOffset + 4 * listWords, 0);
  const uint32_t header[11] = {3, entryCount,          48, 44, stringsSize, stringsOffset, listWords, listsOffset,
                               2, listsOffset + 4 * 9, 0};
  for (int i = 0; i < 11; ++i) put32(b, 4 * i, header[i]);
  struct E {
    uint16_t sendTypes, isHead, head, flags;
    int16_t next;
  };
  const E entries[3] = {{1, 1, 0, 0x40, 3}, {0, 1, 1, 0x08, 0}, {1, 0, 0, 0, 0}};
  for (uint32_t n = 0; n < entryCount; ++n) {
    std::size_t at = 44 + 48 * n;
    put32(b, at, 1);  // message "open"
    put16(b, at + 20, entries[n].sendTypes);
    put16(b, at + 24, 3);  // menu items
    put16(b, at + 26, 6);  // key equivalents
    put16(b, at + 32, entries[n].isHead);
    put16(b, at + 34, static_cast<uint16_t>(entries[n].next));
    put16(b, at + 36, entries[n].head);
    put16(b, at + 38, entries[n].flags);
  }
  std::memcpy(&b[stringsOffset], strings, stringsSize);
  for (uint32_t i = 0; i < listWords; ++i) put32(b, listsOffset + 4 * i, lists[i]);
  return b;
}
