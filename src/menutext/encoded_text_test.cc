// SPDX-License-Identifier: MIT
#include "menutext/encoded_text.h"

#include <gtest/gtest.h>

#include <string>

#include "string_table_fixture.h"

namespace {

using EncodedTextTest = StringTableTest;

TEST_F(EncodedTextTest, FirstCharacterIsAByteOrA16BitCode) {
  struct Case {
    std::u16string text;
    uint32_t code;
    bool encoded;
  };
  // Only the first character decides: a code up to 0xFF comes back as a plain byte, and any code
  // above it is reported as encoded.
  const Case cases[] = {
      {u"", 0, false},
      {u"ab", 'a', false},
      {u"\u00ff", 0xFF, false},
      {u"\u00e9x", 0xE9, false},
      // A later character beyond the encoding does not matter for the key.
      {u"a\u03b1", 'a', false},
      {u"\u0100", 0x100, true},
      {u"\u03b1x", 0x3B1, true},
      {u"\uffff", 0xFFFF, true},
  };
  for (const Case& c : cases) {
    // code starts at a value no case expects, so the empty case shows that code is set to 0.
    uint32_t code = 12345;
    EXPECT_EQ(encodedFirstChar(TPString(c.text), code), c.encoded) << c.code;
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(EncodedTextTest, StoresThePlainFormWhenLatin1HoldsTheText) {
  struct Case {
    std::u16string text;
    std::string stored;
    bool encoded;
  };
  // The first text fits the default C string encoding and is stored as it is, backslash included;
  // the others hold characters beyond it and are stored in the non-lossy form, where a backslash
  // is doubled and each such character becomes a backslash, u and four hex digits.
  const Case cases[] = {
      {u"Caf\u00e9 \\", "Caf\xe9 \\", false},
      {u"a\\b\u00e9\u20ac", "a\\\\b\\u00e9\\u20ac", true},
      {u"\u03a4\u03b1\u03c7", "\\u03a4\\u03b1\\u03c7", true},
  };
  for (const Case& c : cases) {
    uint32_t offset = 0;
    EXPECT_EQ(addEncodedStringToTable(sTable, TPString(c.text), offset), c.encoded) << c.stored;
    EXPECT_EQ(at(offset), c.stored);
  }
  EXPECT_EQ(tableStrings(), (std::vector<std::string>{"Caf\xe9 \\", "a\\\\b\\u00e9\\u20ac", "\\u03a4\\u03b1\\u03c7"}));
  // An empty text takes the plain path, and the test expects it to overwrite the 99 with offset 0.
  uint32_t offset = 99;
  EXPECT_FALSE(addEncodedStringToTable(sTable, TPString(""), offset));
  EXPECT_EQ(offset, 0u);
}

}  // namespace
