// SPDX-License-Identifier: MIT
#include "platform/tp_string.h"

#include <gtest/gtest.h>

#include "platform/tp_exception.h"
#include "platform/tp_format.h"

namespace {

// Feeds in each byte value from 1 to 255, so the string has 255 units, index 254 holds 0xFF, and
// cString gives back the same bytes.
TEST(TPString, CStringsRoundTripEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  TPString s = TPString::stringWithCString(all);
  EXPECT_EQ(s.length(), 255u);
  EXPECT_EQ(s.characterAtIndex(254), 0xFF);
  EXPECT_EQ(s.cString(), all);
}

// U+03B1 lies above U+00FF, so cString must raise; the test checks the exception by its name.
TEST(TPString, CharactersAboveLatin1RaiseOnCString) {
  TPString s(u"ab\u03B1");
  try {
    (void)s.cString();
    FAIL() << "no exception";
  } catch (const TPException& e) {
    EXPECT_EQ(e.name(), TPString("TPCharacterConversionException"));
  }
}

// The conversions go several characters at a time: every length and every
// place of a character that does not fit must come out as one at a time.
TEST(TPString, ConversionsAgreeAtEveryLengthAndPlace) {
  // Bytes run 0x80, 0x87, 0x8E and on, so at length 19 the last is 0x80 + 7 * 18 = 0xFE: every
  // byte stays above ASCII and within one byte.
  for (std::size_t length = 0; length <= 19; ++length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(0x80 + 7 * i);
    TPString s = TPString::stringWithCString(bytes);
    ASSERT_EQ(s.length(), length);
    for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(s.characterAtIndex(i), 0x80 + 7 * i) << length << " " << i;
    EXPECT_EQ(s.cString(), bytes);
    // Each place in turn gets one of three characters above U+00FF, and cString must raise
    // wherever it sits.
    for (std::size_t wide = 0; wide < length; ++wide) {
      for (char16_t c : {u'\u0100', u'\uFFFF', u'\u8000'}) {
        std::u16string units = s.units();
        units[wide] = c;
        EXPECT_THROW((void)TPString(units).cString(), TPException) << length << " " << wide;
      }
    }
  }
}

// A trailing slash is ignored, "/" is its own last component and parent, a leading dot or a dot in
// a parent directory is no extension, and only the last dot counts.
TEST(TPString, PathOperations) {
  struct Case {
    const char* path;
    const char* last;
    const char* parent;
    const char* extension;
    const char* withoutExtension;
  };
  const Case cases[] = {
      {"/x/Mail.app", "Mail.app", "/x", "app", "/x/Mail"},
      {"/x/Mail.app/", "Mail.app", "/x", "app", "/x/Mail"},
      {"/a", "a", "/", "", "/a"},
      {"/", "/", "/", "", "/"},
      {"name", "name", "", "", "name"},
      {"", "", "", "", ""},
      {"/x/.lproj", ".lproj", "/x", "", "/x/.lproj"},
      {"/x/a.b/Folder", "Folder", "/x/a.b", "", "/x/a.b/Folder"},
      {"French.lproj", "French.lproj", "", "lproj", "French"},
      {"archive.tar.gz", "archive.tar.gz", "", "gz", "archive.tar"},
  };
  for (const Case& c : cases) {
    TPString path(c.path);
    EXPECT_EQ(path.lastPathComponent(), TPString(c.last)) << c.path;
    EXPECT_EQ(path.stringByDeletingLastPathComponent(), TPString(c.parent)) << c.path;
    EXPECT_EQ(path.pathExtension(), TPString(c.extension)) << c.path;
    EXPECT_EQ(path.stringByDeletingPathExtension(), TPString(c.withoutExtension)) << c.path;
  }
}

// Slashes at the join are merged, doubled slashes inside the base are merged, and an empty side
// leaves the other as it is.
TEST(TPString, JoiningNeverDoublesOrTrailsSlashes) {
  struct Case {
    const char* base;
    const char* component;
    const char* joined;
  };
  const Case cases[] = {
      {"/", "/LocalLibrary", "/LocalLibrary"},
      {"/root/", "LocalLibrary/", "/root/LocalLibrary"},
      {"/home", "Library", "/home/Library"},
      {"", "Library", "Library"},
      {"/home", "", "/home"},
      {"/a//b", "c", "/a/b/c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TPString(c.base).stringByAppendingPathComponent(c.component), TPString(c.joined)) << c.base;
  }
  EXPECT_EQ(TPString("Tool").stringByAppendingPathExtension("exe"), TPString("Tool.exe"));
  EXPECT_TRUE(TPString("/bin/sh").isAbsolutePath());
  EXPECT_FALSE(TPString("bin/sh").isAbsolutePath());
}

// Joins read four characters at a time, so a doubled slash is sought at
// every place in and across those words, beside characters that share a
// byte with the slash (U+802F, U+2F00).
TEST(TPString, JoiningCollapsesSlashesAtEveryPlace) {
  const char16_t alphabet[] = {u'a', u'/', u'\u802F', u'\u2F00'};
  // The reference result keeps a slash only when the previous character is not one. It then drops
  // trailing slashes but leaves a lone "/".
  auto collapsed = [](std::u16string_view path) {
    std::u16string out;
    for (char16_t c : path) {
      if (c != u'/' || out.empty() || out.back() != u'/') out += c;
    }
    while (out.size() > 1 && out.back() == u'/') out.pop_back();
    return out;
  };
  // Every base of length 1 to 8 over the four characters is built, reading n as base-4 digits,
  // lowest first. For length 2 and n = 6, the digits 2 then 1 give U+802F then '/'. Length 8 alone
  // gives 4^8 = 65536 bases.
  std::u16string base;
  for (int length = 1; length <= 8; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= 4;
    for (int n = 0; n < combinations; ++n) {
      base.clear();
      for (int i = 0, rest = n; i < length; ++i, rest /= 4) base += alphabet[rest % 4];
      // One plain component and one with slashes at both ends and a doubled slash inside.
      for (std::u16string_view component : {u"b", u"/c//d/"}) {
        std::u16string expected = collapsed(base + u"/" + std::u16string(component));
        // ASSERT ends the test at the first mismatch, so one wrong join does not report thousands
        // of failures.
        ASSERT_EQ(TPString(base).stringByAppendingPathComponent(TPString(std::u16string(component))),
                  TPString(expected));
      }
    }
  }
}

// Parsing skips blanks and takes one optional sign, which must be followed by digits ("- 5" gives
// 0). It stops at the first non-digit and clamps values out of range.
TEST(TPString, IntValue) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"30000", 30000},
                        {"  -5", -5},
                        {"+7x", 7},
                        {"abc", 0},
                        {"", 0},
                        {"\t\n12", 12},
                        {"99999999999", INT32_MAX},
                        {"-99999999999", INT32_MIN},
                        {"- 5", 0}};
  for (const Case& c : cases) EXPECT_EQ(TPString(c.text).intValue(), c.value) << c.text;
}

// A string that is a prefix of another orders first. Lowercasing covers letters above U+007F but
// leaves non-letters and characters above U+00FF as they are.
TEST(TPString, CaseRulesCoverLatin1Letters) {
  EXPECT_EQ(TPString("No").caseInsensitiveCompare("nO"), TPOrderedSame);
  EXPECT_EQ(TPString("YES").caseInsensitiveCompare("yes"), TPOrderedSame);
  EXPECT_EQ(TPString("a").caseInsensitiveCompare("B"), TPOrderedAscending);
  EXPECT_EQ(TPString("ab").caseInsensitiveCompare("a"), TPOrderedDescending);
  EXPECT_EQ(TPString("\xC9T\xC9").lowercaseString(), TPString("\xE9t\xE9"));
  EXPECT_EQ(TPString("\xD7").lowercaseString(), TPString("\xD7"));  // the multiplication sign is no letter
  EXPECT_EQ(TPString(u"\u0391").lowercaseString(), TPString(u"\u0391"));
  EXPECT_EQ(TPString("Default").lowercaseString(), TPString("default"));
}

TEST(TPString, SearchAndPrefixes) {
  TPString path("/x/Paint.app/Sub/File");
  // ".app/" starts after "/x/Paint", at index 8.
  EXPECT_EQ(path.rangeOfString(".app/").location, 8u);
  EXPECT_FALSE(path.rangeOfString(".apps").found());
  // An empty needle is reported as not found, and an empty prefix does not match.
  EXPECT_FALSE(path.rangeOfString("").found());
  EXPECT_TRUE(TPString("TRFilenamePboardType:rtf").hasPrefix("TRFilenamePboardType"));
  EXPECT_FALSE(TPString("abc").hasPrefix(""));
}

TEST(TPString, Encodings) {
  TPString mixed(u"a\\b\u00E9\u03B1");
  EXPECT_FALSE(mixed.canBeConvertedToEncoding(TPString::defaultCStringEncoding()));
  EXPECT_TRUE(TPString("caf\xE9").canBeConvertedToEncoding(TPString::defaultCStringEncoding()));
  EXPECT_FALSE(TPString("caf\xE9").canBeConvertedToEncoding(TPASCIIStringEncoding));
  EXPECT_EQ(mixed.dataUsingEncoding(TPNonLossyASCIIStringEncoding), std::string("a\\\\b\\u00e9\\u03b1"));
  EXPECT_EQ(mixed.dataUsingEncoding(TPASCIIStringEncoding), std::nullopt);
  EXPECT_EQ(mixed.dataUsingEncoding(TPASCIIStringEncoding, true), std::string("a\\b??"));
  // A surrogate pair is two code units, so two escapes or two question marks.
  TPString clef(u"\U0001D11E");
  EXPECT_EQ(clef.dataUsingEncoding(TPNonLossyASCIIStringEncoding), std::string("\\ud834\\udd1e"));
  EXPECT_EQ(clef.dataUsingEncoding(TPASCIIStringEncoding, true), std::string("??"));
}

// %@ formats a TPString by its characters, an exception as "name: reason", and a plain C string
// argument as its text; %% gives one percent sign.
TEST(TPFormat, ObjectsAndNumbers) {
  TPException e(TPString("TPParseErrorException"), TPString("line 3"));
  EXPECT_EQ(TPStringWithFormat("Skipping file %@ due to exception: %@", TPString("/a b"), e),
            TPString("Skipping file /a b due to exception: TPParseErrorException: line 3"));
  EXPECT_EQ(TPStringWithFormat("bad stack type %d, %s, 100%%", 7, "x"), TPString("bad stack type 7, x, 100%"));
  EXPECT_EQ(TPStringWithFormat("%@/%@ should be", "tpsendtypes", "tplanguages"),
            TPString("tpsendtypes/tplanguages should be"));
}

// TPLog adds a newline only to a message that does not already end with one.
TEST(TPLog, EndsEveryMessageWithOneNewline) {
  testing::internal::CaptureStderr();
  TPLog("one");
  TPLog("two\n");
  TPLog("Assertion failed: %@\n", TPString("x"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo\nAssertion failed: x\n");
}

}  // namespace
