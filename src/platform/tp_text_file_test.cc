// SPDX-License-Identifier: MIT
#include "platform/tp_text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "run_helper.h"

namespace {

using namespace std::string_literals;

std::u16string unitsOf(const TPText& text) {
  std::u16string units;
  text.view().unitsInto(units);
  return units;
}

bool needsWideText(std::u16string_view units) {
  return std::any_of(units.begin(), units.end(), [](char16_t c) { return c > 0xFF; });
}

// The units with a byte-order mark, as a file holds them.
std::string utf16File(std::u16string_view units, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : units) {
    char high = static_cast<char>(c >> 8);
    char low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Whatever its encoding, a text is kept one byte per character unless a
// character needs more.
TEST(TPTextFromFileContents, DecodesByByteOrderMark) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      // No mark: every byte is the character of the same value, UTF-8 bytes included.
      {"caf\xC3\xA9", u"caf\u00C3\u00A9"},
      {"a\0b"s, u"a\0b"s},
      {"", u""},
      {"\xFE\xFF\x00\x41\x03\xB1\xD8\x34\xDD\x1E"s, u"A\u03B1\U0001D11E"},
      {"\xFF\xFE\x41\x00\xB1\x03"s, u"A\u03B1"},
      {"\xFF\xFE\x41\x00\xE9\x00"s, u"A\u00E9"},
      {"\xFE\xFF\x00\x41\x00\xFF"s, u"A\u00FF"},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       u"caf\u00E9"},
      {"\xFE\xFF", u""},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E",
       u"caf\u00E9 \u20AC \U0001D11E"},
      {"\xEF\xBB\xBF", u""},
      // A mark that is only half there is text.
      {"\xFE", u"\u00FE"},
      {"\xEF\xBB", u"\u00EF\u00BB"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Longer UTF-16 texts in both orders, a wide character early, late or
  // nowhere: they are converted several characters at a time.
  for (std::u16string_view units : {u"caf\u00E9 au lait\u00FF", u"\u0100bcdefgh", u"abcdefgh\u20AC", u"abcd\uFF00"}) {
    for (bool bigEndian : {false, true}) all.push_back({utf16File(units, bigEndian), std::u16string(units)});
  }
  for (const Case& c : all) {
    std::optional<TPText> text = TPTextFromFileContents(c.bytes);
    ASSERT_TRUE(text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(unitsOf(*text), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text->wide, needsWideText(c.text)) << testing::PrintToString(c.bytes);
  }
}

TEST(TPTextFromFileContents, RejectsMalformedUnicodeAfterAMark) {
  const std::string cases[] = {
      "\xFE\xFF\x00"s,                     // odd UTF-16 length
      "\xFF\xFE\x41\x00\x42"s,             // odd UTF-16 length
      "\xEF\xBB\xBF\xC0\xAF",              // overlong "/"
      "\xEF\xBB\xBF\xE0\x80\xAF",          // overlong, three bytes
      "\xEF\xBB\xBF\xF0\x80\x80\xAF",      // overlong, four bytes
      "\xEF\xBB\xBF\xED\xA0\x80",          // encoded surrogate
      "\xEF\xBB\xBF\xF4\x90\x80\x80",      // above U+10FFFF
      "\xEF\xBB\xBF\xF8\x88\x80\x80\x80",  // five-byte form
      "\xEF\xBB\xBF\xFF",
      "\xEF\xBB\xBF\x80",  // stray continuation
      "\xEF\xBB\xBF"
      "abc\xE2\x82",        // cut short at the end
      "\xEF\xBB\xBF\xC3(",  // continuation missing
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(TPTextFromFileContents(bytes)) << testing::PrintToString(bytes);
  }
}

TEST(TPTextWithContentsOfFile, ReadsRegularFilesOnly) {
  TempTree tree;
  std::string utf16 = tree.write("little.strings", "\xFF\xFE\x22\x00\x41\x00\x22\x00"s);
  std::optional<TPText> text = TPTextWithContentsOfFile(TPString::stringWithCString(utf16));
  ASSERT_TRUE(text);
  EXPECT_EQ(unitsOf(*text), u"\"A\"");

  std::string latin = tree.write("name \xE9.txt", "\xE9t\xE9");
  text = TPTextWithContentsOfFile(TPString::stringWithCString(latin));
  ASSERT_TRUE(text);
  EXPECT_EQ(unitsOf(*text), u"\u00E9t\u00E9");

  std::string odd = tree.write("odd", "\xFE\xFF\x00"s);
  EXPECT_FALSE(TPTextWithContentsOfFile(TPString::stringWithCString(odd)));
  EXPECT_FALSE(TPTextWithContentsOfFile(TPString::stringWithCString(tree.path() + "/missing")));
  EXPECT_FALSE(TPTextWithContentsOfFile(TPString::stringWithCString(tree.mkdir("dir"))));
  // A FIFO with no writer must not block the reader.
  std::string fifo = tree.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(TPTextWithContentsOfFile(TPString::stringWithCString(fifo)));
  // A name that no file can have.
  EXPECT_FALSE(TPTextWithContentsOfFile(TPString(u"/tmp/\u03B1")));
}

}  // namespace
