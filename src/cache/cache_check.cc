// SPDX-License-Identifier: MIT
#include "cache/cache_check.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "cache/cache_format.h"

namespace {

constexpr uint32_t headerSize = cacheHeaderSize;
constexpr uint32_t entrySize = cacheEntrySize;

struct Header {
  uint32_t version, entryCount, entrySize, entriesOffset, stringsSize, stringsOffset, listWords, listsOffset, headCount,
      headsOffset, reserved;
};

struct Entry {
  uint32_t strings[6];  // message, port, path, userData, host, provider
  uint16_t lists[6];    // sendTypes, returnTypes, menuItems, keyEquivalents, encoded menu items, encoded keys
  uint16_t isHead, head, flags;
  int16_t next;
};

constexpr std::size_t stringFieldOffsets[6] = {entryAt::message,  entryAt::port, entryAt::path,
                                               entryAt::userData, entryAt::host, entryAt::provider};
constexpr std::size_t listFieldOffsets[6] = {entryAt::sendTypes,        entryAt::returnTypes,
                                             entryAt::menuItems,        entryAt::keyEquivalents,
                                             entryAt::encodedMenuItems, entryAt::encodedKeyEquivalents};
constexpr const char* stringFieldNames[6] = {"message", "port", "path", "userData", "host", "provider"};
constexpr const char* listFieldNames[6] = {"sendTypes",      "returnTypes",      "menuItems",
                                           "keyEquivalents", "encodedMenuItems", "encodedKeyEquivalents"};
// Key-equivalent lists alternate a language string and a character code.
constexpr bool listHoldsOnlyStrings[6] = {true, true, true, false, true, false};
// Titles and keys come in pairs: a language and its text or character.
constexpr bool listHoldsPairs[6] = {false, false, true, true, true, true};

Entry readEntry(std::span<const uint8_t> file, std::size_t at) {
  Entry e{};
  for (int i = 0; i < 6; ++i) {
    e.strings[i] = readBigEndian32(file, at + stringFieldOffsets[i]);
    e.lists[i] = readBigEndian16(file, at + listFieldOffsets[i]);
  }
  e.isHead = readBigEndian16(file, at + entryAt::isHead);
  e.next = static_cast<int16_t>(readBigEndian16(file, at + entryAt::next));
  e.head = readBigEndian16(file, at + entryAt::head);
  e.flags = readBigEndian16(file, at + entryAt::flags);
  return e;
}

class Checker {
 public:
  explicit Checker(std::span<const uint8_t> file) : file_(file) {}

  std::optional<CacheProblem> run() {
    if (file_.empty()) return std::nullopt;
    if (!checkHeader() || !checkStringArea() || !checkStringsStoredOnce() || !checkListArea() || !checkEntries() ||
        !checkHeadsAndGroups()) {
      return problem_;
    }
    return std::nullopt;
  }

 private:
  bool fail(std::string rule, std::size_t offset) {
    problem_ = CacheProblem{std::move(rule), offset};
    return false;
  }

  bool checkHeader() {
    if (file_.size() < headerSize) return fail("file shorter than the 44-byte header", file_.size());
    uint32_t* words = &h_.version;
    for (uint32_t i = 0; i < 11; ++i) words[i] = readBigEndian32(file_, 4 * i);
    if (h_.version != cacheFormatVersion) return fail("version is not 3", headerAt::version);
    if (h_.entryCount == 0 || h_.entryCount > static_cast<uint32_t>(cacheMaxEntries)) {
      return fail("entry count not between 1 and 32767", headerAt::entryCount);
    }
    if (h_.entrySize != entrySize) return fail("entry size is not 48", headerAt::entrySize);
    if (h_.entriesOffset != headerSize) return fail("entries offset is not 44", headerAt::entriesOffset);
    if (h_.stringsOffset != headerSize + entrySize * h_.entryCount) {
      return fail("strings offset does not follow the entry table", headerAt::stringsOffset);
    }
    if (h_.stringsSize == 0 || h_.stringsSize > file_.size() - std::min<std::size_t>(h_.stringsOffset, file_.size())) {
      return fail("string area empty or past the end of the file", headerAt::stringsSize);
    }
    std::size_t listsOffset = (std::size_t{h_.stringsOffset} + h_.stringsSize + 3) & ~std::size_t{3};
    if (h_.listsOffset != listsOffset)
      return fail("lists offset is not the string area's end rounded up to 4", headerAt::listsOffset);
    if (h_.listWords > cacheMaxListWords) return fail("list area longer than 65535 words", headerAt::listWords);
    if (h_.listWords < 2 || std::size_t{h_.listsOffset} + 4 * std::size_t{h_.listWords} != file_.size()) {
      return fail("list area does not end the file", headerAt::listWords);
    }
    if (h_.headCount == 0 || h_.headCount > h_.entryCount || h_.headCount + 1 >= h_.listWords) {
      return fail("head count out of range", headerAt::headCount);
    }
    if (h_.headsOffset != h_.listsOffset + 4 * (h_.listWords - h_.headCount - 1)) {
      return fail("heads offset is not the last list of the area", headerAt::headsOffset);
    }
    if (h_.reserved != 0) return fail("reserved word is not 0", headerAt::reserved);
    return true;
  }

  bool checkStringArea() {
    if (file_[h_.stringsOffset] != 0) return fail("string area does not begin with the empty string", h_.stringsOffset);
    if (file_[h_.stringsOffset + h_.stringsSize - 1] != 0) {
      return fail("last string is not terminated", h_.stringsOffset + h_.stringsSize - 1);
    }
    for (std::size_t at = h_.stringsOffset + h_.stringsSize; at < h_.listsOffset; ++at) {
      if (file_[at] != 0) return fail("padding byte is not 0", at);
    }
    return true;
  }

  // The writer stores each distinct string once, the empty one first; a
  // string found twice is no image it wrote. The string starts are put
  // into buckets by a hash of their string (four bytes per string, at most
  // twice the string area, and two tables of one count per bucket, as many
  // buckets as strings up to 65536), and each bucket is sorted by content,
  // so that equal strings end up side by side in O(n log n) whatever
  // collisions a file was made of.
  bool checkStringsStoredOnce() {
    const char* area = reinterpret_cast<const char*>(file_.data()) + h_.stringsOffset;
    std::size_t stringCount = static_cast<std::size_t>(std::count(area + 1, area + h_.stringsSize, '\0'));
    unsigned bits = 0;
    while (bits < 16 && (std::size_t{1} << bits) < stringCount) ++bits;
    // Calls visit(start, bucket) for every string after the empty one in
    // order; false when one is empty (an empty string stored twice).
    auto eachString = [&](auto visit) {
      for (uint32_t at = 1; at < h_.stringsSize;) {
        if (area[at] == '\0') return fail("the empty string stored twice", h_.stringsOffset + std::size_t{at});
        uint32_t hash = 2166136261u;  // FNV-1a; the last string is terminated
        uint32_t end = at;
        for (; area[end] != '\0'; ++end) hash = (hash ^ static_cast<unsigned char>(area[end])) * 16777619u;
        visit(at, bits == 0 ? 0 : hash >> (32 - bits));
        at = end + 1;
      }
      return true;
    };
    std::vector<uint32_t> bucketEnd(std::size_t{1} << bits, 0), starts;
    if (!eachString([&](uint32_t, uint32_t bucket) { ++bucketEnd[bucket]; })) return false;
    uint32_t total = 0;
    for (uint32_t& end : bucketEnd) total = end += total;
    std::vector<uint32_t> fill(bucketEnd);
    starts.resize(total);
    eachString([&](uint32_t start, uint32_t bucket) { starts[--fill[bucket]] = start; });
    uint32_t first = 0;  // the later string of the first pair, in file order
    for (uint32_t bucket = 0, begin = 0; bucket < bucketEnd.size(); begin = bucketEnd[bucket++]) {
      if (bucketEnd[bucket] - begin < 2) continue;
      auto from = starts.begin() + begin, to = starts.begin() + bucketEnd[bucket];
      std::sort(from, to, [&](uint32_t a, uint32_t b) {
        int order = std::strcmp(area + a, area + b);
        return order != 0 ? order < 0 : a < b;
      });
      for (auto i = from + 1; i < to; ++i) {
        if (std::strcmp(area + i[-1], area + *i) == 0 && (first == 0 || *i < first)) first = *i;
      }
    }
    if (first != 0) return fail("a string stored twice", h_.stringsOffset + std::size_t{first});
    return true;
  }

  bool isStringStart(uint32_t offset) const {
    return offset < h_.stringsSize && (offset == 0 || file_[h_.stringsOffset + offset - 1] == 0);
  }

  uint32_t listWord(uint32_t index) const { return readBigEndian32(file_, h_.listsOffset + 4 * std::size_t{index}); }

  bool checkListArea() {
    if (listWord(0) != 0) return fail("list word 0 is not 0", h_.listsOffset);
    if (listWord(h_.listWords - 1) != 0) return fail("list area does not end with a terminator", file_.size() - 4);
    return true;
  }

  // A list named by an entry: in the area, terminated, its elements valid.
  bool checkList(uint16_t index, bool onlyStrings, bool pairs, std::size_t fieldAt) {
    if (index == 0) return true;
    if (index >= h_.listWords) return fail("list index past the list area", fieldAt);
    // The writer stores no empty list: a count of 0 gives index 0.
    if (listWord(index) == 0) return fail("list index names an empty list", fieldAt);
    bool stringTurn = true;
    for (uint32_t i = index;; ++i) {
      if (i >= h_.listWords) return fail("list without terminator", fieldAt);
      uint32_t word = listWord(i);
      if (word == 0) break;
      if ((onlyStrings || stringTurn) && !isStringStart(word)) {
        return fail("list element is not the offset of a string", h_.listsOffset + 4 * std::size_t{i});
      }
      stringTurn = !stringTurn;
    }
    if (pairs && !stringTurn) return fail("pair list of odd length", fieldAt);
    return true;
  }

  bool checkEntries() {
    for (uint32_t n = 0; n < h_.entryCount; ++n) {
      std::size_t at = headerSize + std::size_t{entrySize} * n;
      Entry e = readEntry(file_, at);
      for (int i = 0; i < 6; ++i) {
        if (!isStringStart(e.strings[i])) {
          return fail(std::string(stringFieldNames[i]) + " is not the offset of a string", at + stringFieldOffsets[i]);
        }
        if (!checkList(e.lists[i], listHoldsOnlyStrings[i], listHoldsPairs[i], at + listFieldOffsets[i])) {
          problem_->rule = std::string(listFieldNames[i]) + ": " + problem_->rule;
          return false;
        }
      }
      if (e.isHead > 1) return fail("isHead is neither 0 nor 1", at + entryAt::isHead);
      if ((e.flags & ~knownEntryFlags) != 0) return fail("flags hold unknown bits", at + entryAt::flags);
    }
    return true;
  }

  // Entries are read again from the file where needed rather than kept:
  // the check holds no more than a few words per type group.
  Entry entry(uint32_t number) const { return readEntry(file_, headerSize + std::size_t{entrySize} * (number - 1)); }

  bool checkHeadsAndGroups() {
    std::vector<uint32_t> heads;
    for (uint32_t n = 1; n <= h_.entryCount; ++n) {
      if (readBigEndian16(file_, fieldOf(n, entryAt::isHead)) != 0) heads.push_back(n);
    }
    if (heads.size() != h_.headCount)
      return fail("head count differs from the entries marked isHead", headerAt::headCount);
    for (uint32_t i = 0; i < h_.headCount; ++i) {
      if (readBigEndian32(file_, h_.headsOffset + 4 * std::size_t{i}) != heads[i]) {
        return fail("heads list disagrees with isHead", h_.headsOffset + 4 * std::size_t{i});
      }
    }
    uint32_t duplicate = firstHeadOfTypesSeenBefore(heads);
    // Every type group is one chain from its head through next, in table order.
    std::vector<bool> reached(h_.entryCount, false);
    for (uint32_t g = 0; g < h_.headCount; ++g) {
      uint32_t number = heads[g];
      const Entry head = entry(number);
      if (g == duplicate)
        return fail("two heads with the same send and return types", fieldOf(number, entryAt::isHead));
      for (uint32_t current = number;;) {
        const Entry e = entry(current);
        if (e.head != g) return fail("head ordinal is not its group's", fieldOf(current, entryAt::head));
        if (e.lists[0] != head.lists[0] || e.lists[1] != head.lists[1]) {
          return fail("next chain leaves its type group", fieldOf(current, entryAt::sendTypes));
        }
        reached[current - 1] = true;
        if (e.next == 0) break;
        if (e.next < 0 || static_cast<uint32_t>(e.next) <= current || static_cast<uint32_t>(e.next) > h_.entryCount) {
          return fail("next is not a later entry", fieldOf(current, entryAt::next));
        }
        current = static_cast<uint32_t>(e.next);
        if (readBigEndian16(file_, fieldOf(current, entryAt::isHead)) != 0) {
          return fail("next chain reaches another head", fieldOf(current, entryAt::isHead));
        }
      }
    }
    for (uint32_t n = 0; n < h_.entryCount; ++n) {
      if (!reached[n]) return fail("entry is in no head's next chain", fieldOf(n + 1, entryAt::next));
    }
    return true;
  }

  // The ordinal of the first head whose send and return lists an earlier
  // head already has; headCount when there is none. Sorting keeps it
  // O(n log n) whatever the file holds.
  uint32_t firstHeadOfTypesSeenBefore(const std::vector<uint32_t>& heads) const {
    std::vector<uint64_t> keys;  // types << 32 | ordinal
    keys.reserve(heads.size());
    for (uint32_t g = 0; g < heads.size(); ++g) {
      const Entry head = entry(heads[g]);
      keys.push_back((uint64_t{head.lists[0]} << 16 | head.lists[1]) << 32 | g);
    }
    std::sort(keys.begin(), keys.end());
    uint32_t first = h_.headCount;
    for (std::size_t i = 1; i < keys.size(); ++i) {
      if (keys[i] >> 32 == keys[i - 1] >> 32) first = std::min(first, static_cast<uint32_t>(keys[i]));
    }
    return first;
  }

  static std::size_t fieldOf(uint32_t number, std::size_t field) {
    return headerSize + std::size_t{entrySize} * (number - 1) + field;
  }

  std::span<const uint8_t> file_;
  Header h_{};
  std::optional<CacheProblem> problem_;
};

}  // namespace

std::optional<CacheProblem> checkCacheImage(std::span<const uint8_t> file) { return Checker(file).run(); }
