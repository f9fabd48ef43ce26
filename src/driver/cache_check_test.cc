/*
 * Checks checkCacheImage and nativeImageFromCache on a hand-built three-entry big-endian cache.
 * The valid fixture and the empty image must pass. Each single corruption must fail with the first
 * broken rule and the byte offset the checker reports, and every truncation must fail. The
 * conversion to a native image must turn header, entry and list numbers into this machine's order
 * while leaving the string bytes as they are.
 */
#include "driver/cache_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Stores v big-endian, most significant byte first, as the cache file keeps its numbers.
void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = v >> 24;
  b[at + 1] = (v >> 16) & 0xFF;
  b[at + 2] = (v >> 8) & 0xFF;
  b[at + 3] = v & 0xFF;
}

void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = v >> 8;
  b[at + 1] = v & 0xFF;
}

// A valid cache of three entries: 1 and 3 share their types (group 0), 2 is
// alone (group 1). Strings "\0open\0T\0en\0" (offsets 0, 1, 6, 8); lists:
// [1] T 0, [3] en open 0, [6] en 'o' 0, heads [9] 1 2 0.
std::vector<uint8_t> validCache() {
  const char strings[] = "\0open\0T\0en";  // 11 bytes with the final NUL
  const uint32_t stringsSize = 11;
  const uint32_t entryCount = 3;
  // The 44-byte header comes first, then 48 bytes per entry: 44 + 48 * 3 = 188.
  const uint32_t stringsOffset = 44 + 48 * entryCount;
  // The list area starts at the next multiple of 4: 188 + 11 = 199 rounds up to 200.
  const uint32_t listsOffset = (stringsOffset + stringsSize + 3) & ~3u;
  const uint32_t lists[] = {0, 6, 0, 8, 1, 0, 8, 'o', 0, 1, 2, 0};
  const uint32_t listWords = 12;
  std::vector<uint8_t> b(listsOffset + 4 * listWords, 0);
  // Header words in order: version, entry count, entry size, entries offset, strings size and
  // offset, list word count and offset, head count 2, the heads list at word 9, and a reserved 0.
  const uint32_t header[11] = {3, entryCount, 48, 44, stringsSize, stringsOffset, listWords, listsOffset, 2,
                               listsOffset + 4 * 9, 0};
  for (int i = 0; i < 11; ++i) put32(b, 4 * i, header[i]);
  struct E {
    uint16_t sendTypes, isHead, head, flags;
    int16_t next;
  };
  // Entries 0 and 2 both send list 1 and form group 0, chained from 0 to the third entry by next
  // 3. Entry 1, a filter, heads group 1 alone.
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

TEST(CacheCheck, AcceptsAValidCacheAndTheEmptyOne) {
  EXPECT_EQ(checkCacheImage(validCache()), std::nullopt);
  EXPECT_EQ(checkCacheImage({}), std::nullopt);
}

TEST(CacheCheck, NamesTheFirstBrokenRuleAndItsOffset) {
  const std::size_t stringsOffset = 44 + 48 * 3;
  const std::size_t listsOffset = 200;
  struct Case {
    const char* rule;
    std::function<void(std::vector<uint8_t>&)> corrupt;
    std::size_t offset;
  };
  // Offsets follow the fixture: 44 is entry 0, 44 + 96 is entry 2, and list word k lies at 200 +
  // 4k. A head-count mismatch is blamed on header word 8 (byte 32), and a lost chain member on the
  // unreached entry's next field.
  const Case cases[] = {
      {"version is not 3", [](auto& b) { put32(b, 0, 2); }, 0},
      {"file shorter than the 44-byte header", [](auto& b) { b.resize(40); }, 40},
      {"list area does not end the file", [](auto& b) { b.pop_back(); }, 24},
      {"string area empty or past the end of the file", [](auto& b) { put32(b, 16, 5000); }, 16},
      {"message is not the offset of a string", [](auto& b) { put32(b, 44, 2); }, 44},
      {"port is not the offset of a string", [](auto& b) { put32(b, 48, 11); }, 48},
      {"list area does not end with a terminator", [](auto& b) { put32(b, listsOffset + 44, 7); }, listsOffset + 44},
      {"sendTypes: list index past the list area", [](auto& b) { put16(b, 44 + 20, 12); }, 44 + 20},
      {"menuItems: list element is not the offset of a string", [](auto& b) { put32(b, listsOffset + 16, 3); },
       listsOffset + 16},
      {"heads list disagrees with isHead", [](auto& b) { put32(b, listsOffset + 40, 3); }, listsOffset + 40},
      {"head count differs from the entries marked isHead", [](auto& b) { put16(b, 44 + 96 + 32, 1); }, 32},
      {"next chain leaves its type group", [](auto& b) { put16(b, 44 + 96 + 20, 0); }, 44 + 96 + 20},
      {"next is not a later entry", [](auto& b) { put16(b, 44 + 34, 1); }, 44 + 34},
      {"head ordinal is not its group's", [](auto& b) { put16(b, 44 + 96 + 36, 1); }, 44 + 96 + 36},
      {"entry is in no head's next chain", [](auto& b) { put16(b, 44 + 34, 0); }, 44 + 96 + 34},
      {"padding byte is not 0", [](auto& b) { b[stringsOffset + 11] = 1; }, stringsOffset + 11},
      {"last string is not terminated", [](auto& b) { b[stringsOffset + 10] = 'x'; }, stringsOffset + 10},
      {"flags hold unknown bits", [](auto& b) { put16(b, 44 + 38, 0x80); }, 44 + 38},
      {"reserved word is not 0", [](auto& b) { put32(b, 40, 1); }, 40},
      {"entry count not between 1 and 32767", [](auto& b) { put32(b, 4, 0); }, 4},
  };
  // Asserts the 200 used above with the same rounding the fixture uses.
  ASSERT_EQ((stringsOffset + 11 + 3) & ~std::size_t{3}, listsOffset);
  for (const Case& c : cases) {
    std::vector<uint8_t> cache = validCache();
    c.corrupt(cache);
    std::optional<CacheProblem> problem = checkCacheImage(cache);
    ASSERT_TRUE(problem.has_value()) << c.rule;
    EXPECT_EQ(problem->rule, c.rule);
    EXPECT_EQ(problem->offset, c.offset) << c.rule;
  }
}

TEST(CacheCheck, EveryTruncationIsRejectedWithoutReadingPastTheEnd) {
  std::vector<uint8_t> cache = validCache();
  for (std::size_t length = 1; length < cache.size(); ++length) {
    // Each prefix is a separate vector of exactly that length, so the checker has nothing past the
    // cut to read.
    std::vector<uint8_t> cut(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_TRUE(checkCacheImage(cut).has_value()) << length;
  }
}

TEST(CacheCheck, NativeImageHasNumbersInThisMachinesOrder) {
  std::vector<uint8_t> native = nativeImageFromCache(validCache());
  uint32_t version, listWord9;
  uint16_t next;
  // memcpy reads the converted bytes in this machine's order, so equality with 3, 3 and 1 shows
  // each number was converted.
  std::memcpy(&version, &native[0], 4);
  std::memcpy(&next, &native[44 + 34], 2);
  std::memcpy(&listWord9, &native[200 + 36], 4);
  EXPECT_EQ(version, 3u);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(listWord9, 1u);
  EXPECT_EQ(std::memcmp(&native[44 + 144], "\0open\0T\0en", 11), 0);  // strings untouched
}

}  // namespace
