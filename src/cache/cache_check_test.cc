// SPDX-License-Identifier: MIT
#include "cache/cache_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "cache_bytes_fixture.h"

namespace {

// `validCache()` is the fixture that every case in the next test corrupts.
TEST(CacheCheck, AcceptsAValidCacheAndTheEmptyOne) {
  EXPECT_EQ(checkCacheImage(validCache()), std::nullopt);
  EXPECT_EQ(checkCacheImage({}), std::nullopt);
}

TEST(CacheCheck, NamesTheFirstBrokenRuleAndItsOffset) {
  // A 44-byte header, then three 48-byte entries: the string area starts at 188.
  const std::size_t stringsOffset = 44 + 48 * 3;
  // The string area is 11 bytes long, ending at 199; rounded up to 4 this gives 200, which the
  // assertion below checks.
  const std::size_t listsOffset = 200;
  struct Case {
    const char* rule;
    std::function<void(std::vector<uint8_t>&)> corrupt;
    std::size_t offset;
  };
  // The offset is where the checker reports the problem, which is not always the byte changed.
  // Popping the last byte is reported at the header's listWords word (24). Marking entry 3 as a
  // head is reported at the header's headCount (32). Clearing entry 1's next leaves entry 3
  // unreached, so it is reported at entry 3's next field (44+96+34). Giving entry 2 the send list
  // 1 is reported at entry 2's isHead field (44+48+32).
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
      {"two heads with the same send and return types", [](auto& b) { put16(b, 44 + 48 + 20, 1); }, 44 + 48 + 32},
      // A pair list names a language and its text: one word alone is half a pair.
      {"menuItems: pair list of odd length", [](auto& b) { put16(b, 44 + 24, 4); }, 44 + 24},
      {"keyEquivalents: pair list of odd length", [](auto& b) { put16(b, 44 + 26, 4); }, 44 + 26},
      // "open" becomes "en\0T": "en" and "T" are each stored twice.
      {"a string stored twice", [](auto& b) { std::memcpy(&b[stringsOffset + 1], "en\0T", 4); }, stringsOffset + 6},
      {"the empty string stored twice", [](auto& b) { b[stringsOffset + 6] = 0; }, stringsOffset + 6},
  };
  // (188 + 11 + 3) & ~3 = 200: the list offset used above matches the header rule in
  // `checkHeader`.
  ASSERT_EQ((stringsOffset + 11 + 3) & ~std::size_t{3}, listsOffset);
  // Each case corrupts a fresh copy, so only its own change can make the checker stop at the first
  // broken rule.
  for (const Case& c : cases) {
    std::vector<uint8_t> cache = validCache();
    c.corrupt(cache);
    std::optional<CacheProblem> problem = checkCacheImage(cache);
    // ASSERT ends the test when a case passes, so `problem->` is never read from an empty
    // optional.
    ASSERT_TRUE(problem.has_value()) << c.rule;
    EXPECT_EQ(problem->rule, c.rule);
    EXPECT_EQ(problem->offset, c.offset) << c.rule;
  }
}

// A prefix shorter than 44 bytes fails the header-length rule. Any longer prefix changes the file
// size, which `checkHeader` ties to listsOffset + 4 × listWords. Length 0 is skipped because the
// empty file is a valid cache.
TEST(CacheCheck, EveryTruncationIsRejectedWithoutReadingPastTheEnd) {
  std::vector<uint8_t> cache = validCache();
  for (std::size_t length = 1; length < cache.size(); ++length) {
    // A copy of the first length bytes; the cast is for the iterator arithmetic.
    std::vector<uint8_t> cut(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_TRUE(checkCacheImage(cut).has_value()) << length;
  }
}

}  // namespace
