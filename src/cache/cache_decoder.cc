// SPDX-License-Identifier: MIT
#include "cache/cache_decoder.h"

#include <cstring>

#include "cache/cache_format.h"

namespace {

// Reads big-endian fields of a cache image at absolute offsets. Strings and lists are addressed
// relative to the area starts given to `setAreas`; until that call, both areas start at 0.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> file) : file_(file) {}

  uint32_t u32(std::size_t at) const { return readBigEndian32(file_, at); }
  uint16_t u16(std::size_t at) const { return readBigEndian16(file_, at); }

  // `readerOf` calls this with the three header words before any `string` or `list` call.
  void setAreas(uint32_t stringsOffset, uint32_t stringsSize, uint32_t listsOffset) {
    stringsOffset_ = stringsOffset;
    stringsSize_ = stringsSize;
    listsOffset_ = listsOffset;
  }

  // Reads up to the NUL or the end of the string area, whichever comes first, so a string without
  // a terminator is cut at stringsSize.
  std::string string(uint32_t offset) const {
    const char* start = reinterpret_cast<const char*>(file_.data()) + stringsOffset_ + offset;
    return std::string(start, ::strnlen(start, stringsSize_ - offset));
  }

  // The words of the list at index, up to its terminator.
  std::vector<uint32_t> list(uint16_t index) const {
    std::vector<uint32_t> words;
    // Index 0 is how an entry names no list.
    if (index == 0) return words;
    // Stops at the 0 terminator, or at the file's end when the terminator is missing.
    for (std::size_t at = listsOffset_ + 4 * std::size_t{index}; at + 4 <= file_.size() && u32(at) != 0; at += 4) {
      words.push_back(u32(at));
    }
    return words;
  }

  std::vector<std::string> strings(uint16_t index) const {
    std::vector<std::string> result;
    for (uint32_t word : list(index)) result.push_back(string(word));
    return result;
  }

  std::vector<std::pair<std::string, std::string>> titles(uint16_t index) const {
    std::vector<uint32_t> words = list(index);
    std::vector<std::pair<std::string, std::string>> pairs;
    // Language and title pairs; an odd last word is dropped, so three words give one pair.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) pairs.emplace_back(string(words[i]), string(words[i + 1]));
    return pairs;
  }

  std::vector<std::pair<std::string, uint32_t>> keys(uint16_t index) const {
    std::vector<uint32_t> words = list(index);
    std::vector<std::pair<std::string, uint32_t>> pairs;
    // The second word of each pair is a character code, kept as a number rather than read as a
    // string offset.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) pairs.emplace_back(string(words[i]), words[i + 1]);
    return pairs;
  }

 private:
  std::span<const uint8_t> file_;
  uint32_t stringsOffset_ = 0, stringsSize_ = 0, listsOffset_ = 0;
};

Reader readerOf(std::span<const uint8_t> file) {
  Reader r(file);
  r.setAreas(r.u32(headerAt::stringsOffset), r.u32(headerAt::stringsSize), r.u32(headerAt::listsOffset));
  return r;
}

DecodedEntry decodeEntryWith(const Reader& r, uint32_t n) {
  // n counts from 0 here: entry n starts at 44 + 48 × n.
  std::size_t at = cacheHeaderSize + std::size_t{cacheEntrySize} * n;
  DecodedEntry e;
  e.message = r.string(r.u32(at + entryAt::message));
  e.port = r.string(r.u32(at + entryAt::port));
  e.path = r.string(r.u32(at + entryAt::path));
  e.userData = r.string(r.u32(at + entryAt::userData));
  e.host = r.string(r.u32(at + entryAt::host));
  e.sendTypes = r.strings(r.u16(at + entryAt::sendTypes));
  e.returnTypes = r.strings(r.u16(at + entryAt::returnTypes));
  e.menuItems = r.titles(r.u16(at + entryAt::menuItems));
  e.keyEquivalents = r.keys(r.u16(at + entryAt::keyEquivalents));
  // The stored word is reinterpreted as signed.
  e.timeout = static_cast<int32_t>(r.u32(at + entryAt::timeout));
  e.isHead = r.u16(at + entryAt::isHead) != 0;
  // next is a signed 16-bit value; 0 ends a chain.
  e.next = static_cast<int16_t>(r.u16(at + entryAt::next));
  e.head = r.u16(at + entryAt::head);
  e.flags = r.u16(at + entryAt::flags);
  e.provider = r.string(r.u32(at + entryAt::provider));
  e.encodedMenuItems = r.titles(r.u16(at + entryAt::encodedMenuItems));
  e.encodedKeyEquivalents = r.keys(r.u16(at + entryAt::encodedKeyEquivalents));
  return e;
}

}  // namespace

DecodedHeader decodeHeader(std::span<const uint8_t> file) {
  // An empty file is a valid cache of the current format with no entries.
  if (file.size() < cacheHeaderSize) return DecodedHeader{};
  Reader r(file);
  DecodedHeader header;
  header.version = r.u32(headerAt::version);
  header.entryCount = r.u32(headerAt::entryCount);
  uint32_t headCount = r.u32(headerAt::headCount), headsOffset = r.u32(headerAt::headsOffset);
  // headCount words are read starting at headsOffset, one head number per word.
  for (uint32_t i = 0; i < headCount; ++i) header.heads.push_back(r.u32(headsOffset + 4 * std::size_t{i}));
  return header;
}

// Builds a new Reader for each call, while `decodeCache` reuses one Reader for all entries.
DecodedEntry decodeEntry(std::span<const uint8_t> file, uint32_t n) { return decodeEntryWith(readerOf(file), n); }

DecodedCache decodeCache(std::span<const uint8_t> file) {
  DecodedHeader header = decodeHeader(file);
  DecodedCache cache;
  cache.version = header.version;
  cache.heads = std::move(header.heads);
  // An empty or short file yields entryCount 0, so no area offset is ever read for it.
  if (header.entryCount == 0) return cache;
  Reader r = readerOf(file);
  for (uint32_t n = 0; n < header.entryCount; ++n) cache.entries.push_back(decodeEntryWith(r, n));
  return cache;
}
