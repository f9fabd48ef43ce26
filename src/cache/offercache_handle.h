// SPDX-License-Identifier: MIT
// What an open handle holds: the library's own copy of the file and the
// numbers of the header that every query needs, read once when the copy
// passed the check.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cache/cache_file_state.h"
#include "cache/cache_format.h"
#include "cache/offercache.h"

struct offercache {
  // The bytes read from the file: no other process can change them after
  // the check, as it could change a mapping.
  std::unique_ptr<uint8_t[]> bytes;
  std::span<const uint8_t> file;  // a view of bytes; empty for the empty cache
  uint32_t entryCount = 0;
  uint32_t stringsOffset = 0, stringsSize = 0;
  uint32_t listsOffset = 0, listWords = 0;
  uint32_t headCount = 0, headsOffset = 0;
  // The file as it was when opened, for the staleness test.
  CacheFileState opened;
  std::string path;
};

namespace offercache_internal {

inline std::size_t entryAtOffset(uint32_t index) { return cacheHeaderSize + std::size_t{cacheEntrySize} * index; }

inline uint32_t entryWord(const offercache& c, uint32_t index, std::size_t field) {
  return readBigEndian32(c.file, entryAtOffset(index) + field);
}

inline uint16_t entryHalf(const offercache& c, uint32_t index, std::size_t field) {
  return readBigEndian16(c.file, entryAtOffset(index) + field);
}

inline uint32_t listWord(const offercache& c, uint32_t word) {
  return readBigEndian32(c.file, c.listsOffset + 4 * std::size_t{word});
}

/// The program tells the kinds apart in this order.
inline offercache_kind kindOfFlags(uint16_t flags) {
  if (flags & flagSpellChecker) return OFFERCACHE_SPELL_CHECKER;
  if (flags & flagFilter) return OFFERCACHE_FILTER;
  if (flags & flagPrintFilter) return OFFERCACHE_PRINT_FILTER;
  return OFFERCACHE_MESSAGE;
}

/// A string of the string area; the check made sure it is terminated.
inline const char* stringAt(const offercache& c, uint32_t offset) {
  return reinterpret_cast<const char*>(c.file.data()) + c.stringsOffset + offset;
}

}  // namespace offercache_internal
