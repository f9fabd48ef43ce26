// SPDX-License-Identifier: MIT
#include "platform/tp_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/tp_exception.h"

namespace {

using namespace std::string_literals;

// Text of both widths compares and hashes by its characters: a key written
// with an escape (kept in UTF-16) is found among keys of one-byte text.
TEST(TPTextView, ComparesAndHashesByCharactersInEitherWidth) {
  struct Case {
    std::string oneByte;
    std::u16string wide;
    bool same;
  };
  const Case cases[] = {
      {"", u"", true},
      {"TPServices", u"TPServices", true},
      {"caf\xE9", u"caf\u00E9", true},
      {"\xFF\x00x"s, u"\u00FF\u0000x"s, true},
      {"caf\xE9", u"caf\u0165", false},  // same low byte, another character
      {"abc", u"abd", false},
      {"abc", u"ab", false},
  };
  for (const Case& c : cases) {
    const TPTextView narrow(c.oneByte);
    const TPTextView wide(c.wide);
    EXPECT_EQ(narrow == wide, c.same) << c.oneByte;
    EXPECT_EQ(wide == narrow, c.same) << c.oneByte;
    if (c.same) {
      EXPECT_EQ(TPTextHash(narrow), TPTextHash(wide)) << c.oneByte;
    }
  }
  EXPECT_NE(TPTextHash(TPTextView(u"\u0165")), TPTextHash(TPTextView(u"e")));
}

TEST(TPTextView, ConvertsToEitherWidth) {
  std::string bytes;
  std::u16string units;
  const TPTextView narrow("\xE9t\xE9");
  EXPECT_STREQ(narrow.cStringInto(bytes), "\xE9t\xE9");
  EXPECT_EQ(narrow.unitsInto(units), u"\u00E9t\u00E9");
  EXPECT_TRUE(narrow.hasCString());

  const TPTextView wide(u"\u00E9\u03B1");
  EXPECT_FALSE(wide.hasCString());
  EXPECT_THROW(wide.cStringInto(bytes), TPException);
  EXPECT_EQ(wide.unitsInto(units), u"\u00E9\u03B1");

  // Narrowed only where every character fits a byte and all fit the buffer.
  char buffer[4];
  EXPECT_FALSE(TPTextView(u"abcd").narrowedInto(buffer).isWide());
  EXPECT_EQ(TPTextView(u"abcd").narrowedInto(buffer).latin1(), "abcd");
  EXPECT_TRUE(TPTextView(u"abcde").narrowedInto(buffer).isWide());
  EXPECT_TRUE(TPTextView(u"ab\u03B1").narrowedInto(buffer).isWide());
}

TEST(TPText, KeepsOneByteWhereEveryCharacterFits) {
  TPText latin = TPText::fromUnits(u"caf\u00E9 au lait");
  EXPECT_FALSE(latin.wide);
  EXPECT_EQ(latin.latin1, "caf\xE9 au lait");
  TPText greek = TPText::fromUnits(u"caf\u00E9 \u03B1");
  EXPECT_TRUE(greek.wide);
  EXPECT_EQ(greek.units, u"caf\u00E9 \u03B1");
  EXPECT_TRUE(greek.view() == TPTextView(u"caf\u00E9 \u03B1"));
}

}  // namespace
