// SPDX-License-Identifier: MIT
#include "synthetic_cache.h"

#include <string>

#include "cache/cache_format.h"

namespace {

// Writes big-endian: 0x01020304 becomes the bytes 01 02 03 04 at at.
void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// The table starts with one NUL, so offset 0 is the empty string; the first add("default") returns
// 1, and the next string starts at 9.
struct Strings {
  std::string bytes{'\0'};
  uint32_t add(const std::string& text) {
    uint32_t offset = static_cast<uint32_t>(bytes.size());
    bytes += text;
    bytes += '\0';
    return offset;
  }
};

}  // namespace

std::vector<uint8_t> syntheticCache(uint32_t entryCount, uint32_t groupCount) {
  Strings strings;
  // Word 0 of the list area is a zero, so list index 0 means no list; each list is its words
  // followed by a 0, and addList returns the index of its first word.
  std::vector<uint32_t> lists = {0};
  auto addList = [&](std::vector<uint32_t> words) {
    uint16_t index = static_cast<uint16_t>(lists.size());
    lists.insert(lists.end(), words.begin(), words.end());
    lists.push_back(0);
    return index;
  };
  uint32_t defaultLanguage = strings.add("default");
  // Every entry shares this one key list, pairing the default language with the code 'K'.
  uint16_t keys = addList({defaultLanguage, 'K'});
  struct Group {
    uint16_t send = 0, returns = 0, titles = 0;
  };
  std::vector<Group> groups(groupCount);
  for (uint32_t g = 0; g < groupCount; ++g) {
    // Two groups of the same types would be one group.
    if (g > 0) groups[g].send = addList({strings.add("send" + std::to_string(g))});
    // Odd groups also get a return list, while group 0 keeps both type lists at 0.
    if (g % 2 == 1) groups[g].returns = addList({strings.add("return" + std::to_string(g))});
    groups[g].titles = addList({defaultLanguage, strings.add("Title " + std::to_string(g))});
  }
  std::vector<uint32_t> messages(entryCount);
  for (uint32_t n = 0; n < entryCount; ++n) messages[n] = strings.add("message" + std::to_string(n));
  // The heads list holds the groups' head entries as 1-based entry numbers, ended by 0.
  uint32_t headsIndex = static_cast<uint32_t>(lists.size());
  for (uint32_t g = 0; g < groupCount; ++g) lists.push_back(g + 1);
  lists.push_back(0);

  // Strings follow the header and entries directly; the lists start at the next multiple of 4, so
  // strings ending at byte 101 put the lists at 104.
  const uint32_t stringsOffset = cacheHeaderSize + cacheEntrySize * entryCount;
  const uint32_t stringsSize = static_cast<uint32_t>(strings.bytes.size());
  const uint32_t listsOffset = (stringsOffset + stringsSize + 3) & ~3u;
  const uint32_t listWords = static_cast<uint32_t>(lists.size());
  std::vector<uint8_t> b(listsOffset + 4 * std::size_t{listWords}, 0);
  const uint32_t header[11] = {cacheFormatVersion,
                               entryCount,
                               cacheEntrySize,
                               cacheHeaderSize,
                               stringsSize,
                               stringsOffset,
                               listWords,
                               listsOffset,
                               groupCount,
                               listsOffset + 4 * headsIndex,
                               0};
  // Header words are stored big-endian at 4-byte steps; the tenth word is the byte offset of the
  // heads list.
  for (int i = 0; i < 11; ++i) put32(b, 4 * i, header[i]);
  for (uint32_t n = 0; n < entryCount; ++n) {
    std::size_t at = cacheHeaderSize + std::size_t{cacheEntrySize} * n;
    // Entries cycle through the groups: with 3 groups, entry 4 belongs to group 1, and entries 0
    // to 2 are the heads.
    const Group& group = groups[n % groupCount];
    put32(b, at + entryAt::message, messages[n]);
    put16(b, at + entryAt::sendTypes, group.send);
    put16(b, at + entryAt::returnTypes, group.returns);
    put16(b, at + entryAt::menuItems, group.titles);
    put16(b, at + entryAt::encodedMenuItems, group.titles);
    put16(b, at + entryAt::keyEquivalents, keys);
    put16(b, at + entryAt::encodedKeyEquivalents, keys);
    put16(b, at + entryAt::isHead, n < groupCount ? 1 : 0);
    // next is the 1-based number of the following entry of the same group, 0 at the end: with 3
    // groups and 7 entries, entry 1 gets 5 (entry 4), and entry 4 gets 0.
    put16(b, at + entryAt::next, static_cast<uint16_t>(n + groupCount < entryCount ? n + groupCount + 1 : 0));
    // head is the 0-based number of the group's head entry, which equals the group index because
    // the heads are the first entries.
    put16(b, at + entryAt::head, static_cast<uint16_t>(n % groupCount));
  }
  std::copy(strings.bytes.begin(), strings.bytes.end(), b.begin() + stringsOffset);
  for (uint32_t i = 0; i < listWords; ++i) put32(b, listsOffset + 4 * std::size_t{i}, lists[i]);
  return b;
}
