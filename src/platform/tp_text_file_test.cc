// SPDX-License-Identifier: MIT
#include "platform/tp_text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_helper.h"

namespace {

using namespace std::string_literals;

TEST(TPStringFromFileContents, DecodesByByteOrderMark) {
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
      {"\xFE\xFF", u""},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E",
       u"caf\u00E9 \u20AC \U0001D11E"},
      {"\xEF\xBB\xBF", u""},
      // A mark that is only half there is text.
      {"\xFE", u"\u00FE"},
      {"\xEF\xBB", u"\u00EF\u00BB"},
  };
  for (const Case& c : cases) {
    std::optional<TPString> text = TPStringFromFileContents(c.bytes);
    ASSERT_TRUE(text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text->units(), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(TPStringFromFileContents, RejectsMalformedUnicodeAfterAMark) {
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
    EXPECT_EQ(TPStringFromFileContents(bytes), std::nullopt) << testing::PrintToString(bytes);
  }
}

TEST(TPStringWithContentsOfFile, ReadsRegularFilesOnly) {
  TempTree tree;
  std::string utf16 = tree.write("little.strings", "\xFF\xFE\x22\x00\x41\x00\x22\x00"s);
  std::optional<TPString> text = TPStringWithContentsOfFile(TPString::stringWithCString(utf16));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->units(), u"\"A\"");

  std::string latin = tree.write("name \xE9.txt", "\xE9t\xE9");
  text = TPStringWithContentsOfFile(TPString::stringWithCString(latin));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->units(), u"\u00E9t\u00E9");

  std::string odd = tree.write("odd", "\xFE\xFF\x00"s);
  EXPECT_EQ(TPStringWithContentsOfFile(TPString::stringWithCString(odd)), std::nullopt);
  EXPECT_EQ(TPStringWithContentsOfFile(TPString::stringWithCString(tree.path() + "/missing")), std::nullopt);
  EXPECT_EQ(TPStringWithContentsOfFile(TPString::stringWithCString(tree.mkdir("dir"))), std::nullopt);
  // A FIFO with no writer must not block the reader.
  std::string fifo = tree.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(TPStringWithContentsOfFile(TPString::stringWithCString(fifo)), std::nullopt);
  // A name that no file can have.
  EXPECT_EQ(TPStringWithContentsOfFile(TPString(u"/tmp/\u03B1")), std::nullopt);
}

}  // namespace
