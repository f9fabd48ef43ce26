// SPDX-License-Identifier: MIT
#include "fontmetrics/font_file_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Preset into the point size, so a case that leaves it alone is visible.
constexpr int untouched = -7;

struct Parsed {
  std::string name;
  int size;
  std::string log;
};

// Parses into an out-name of exactly fontNameSize bytes on the heap, so that
// the sanitizer catches a write past it.
Parsed parse(const char* fileName, std::size_t fontNameSize = fontFileNameBufferSize) {
  auto fontName = std::make_unique<char[]>(fontNameSize);
  // Filling with 'X' makes unterminated or stray output show. strnlen below keeps the read within
  // the buffer.
  std::memset(fontName.get(), 'X', fontNameSize);
  int size = untouched;
  // Captured so any logged assertion can be checked.
  testing::internal::CaptureStderr();
  parseFileName(fileName, fontName.get(), fontNameSize, &size);
  std::string log = testing::internal::GetCapturedStderr();
  return {std::string(fontName.get(), ::strnlen(fontName.get(), fontNameSize)), size, log};
}

TEST(ParseFileName, NamesAndSizes) {
  struct Case {
    const char* fileName;
    const char* name;
    int size;
  };
  // "Screen-Courier.afm" has no '.' once the suffix is cut, so parsing stops before the size is
  // set. A size of 0 also stops, leaving the name empty. ".afm" is kept because only names longer
  // than the suffix lose it, and 99999999999 clamps to INT_MAX.
  const Case cases[] = {
      {"Screen-Helvetica.12.afm", "Helvetica", 12},
      {"Times-Roman.afm", "Times-Roman", 0},
      {"Screen-Courier.afm", "", untouched},  // no size: nothing but the empty name
      {"Screen-Symbol.0.afm", "", 0},
      {"Screen-Ohlfs.x.afm", "", 0},  // no digits read as size 0
      {"a.afm", "a", 0},
      {".afm", ".afm", 0},            // the suffix alone is kept
      {"Times.AFM", "Times.AFM", 0},  // the suffix is matched exactly
      {"Times.afm.bak", "Times.afm.bak", 0},
      {"Courier", "Courier", 0},
      {"Screen-Helvetica-Bold.10", "Helvetica-Bold", 10},
      {"Screen-A.B.24.afm", "A.B", 24},  // the last "." starts the size
      {"Screen-Big.99999999999.afm", "Big", INT_MAX},
      {"Screen-Neg.-3.afm", "Neg", -3},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.fileName);
    EXPECT_EQ(p.name, c.name) << c.fileName;
    EXPECT_EQ(p.size, c.size) << c.fileName;
    EXPECT_EQ(p.log, "") << c.fileName;
  }
}

TEST(ParseFileName, AbsolutePathIsReportedAndParsed) {
  // The path is only logged; it is parsed like any other name.
  Parsed p = parse("/fonts/Times-Bold.afm");
  EXPECT_EQ(p.log, "Assertion failed: Absolute path passed to parseFileName\n");
  EXPECT_EQ(p.name, "/fonts/Times-Bold");
  EXPECT_EQ(p.size, 0);
}

TEST(ParseFileName, LongestNameFillsTheWorkingBuffer) {
  // 1019 'n's plus ".afm" make 1023 bytes, the longest name accepted, and the font name keeps the
  // 1019 'n's.
  std::string fileName(fontFileNameBufferSize - 1 - 4, 'n');
  fileName += ".afm";
  Parsed p = parse(fileName.c_str());
  EXPECT_EQ(p.log, "");
  EXPECT_EQ(p.name, std::string(fontFileNameBufferSize - 5, 'n'));
  EXPECT_EQ(p.size, 0);
}

TEST(ParseFileName, NameOfBufferSizeOrMoreIsRefused) {
  for (std::size_t length : {fontFileNameBufferSize, fontFileNameBufferSize + 1, 4 * fontFileNameBufferSize}) {
    // "Screen-" (7 bytes), the 'n's and ".12" (3 bytes) add up to exactly length bytes.
    std::string fileName = "Screen-" + std::string(length - 7 - 3, 'n') + ".12";
    Parsed p = parse(fileName.c_str());
    EXPECT_EQ(p.log, "Assertion failed: File name too long for parseFileName\n") << length;
    EXPECT_EQ(p.name, "") << length;
    EXPECT_EQ(p.size, 0) << length;
  }
}

TEST(ParseFileName, LengthIsMeasuredWithinTheBufferBound) {
  // Bytes without a terminator in reach: the scan must stop at the bound.
  auto unterminated = std::make_unique<char[]>(fontFileNameBufferSize);
  // There is no NUL within 1024 bytes, so strnlen reports 1024 and the name is refused.
  std::memset(unterminated.get(), 'n', fontFileNameBufferSize);
  Parsed p = parse(unterminated.get());
  EXPECT_EQ(p.name, "");
  EXPECT_EQ(p.size, 0);
}

TEST(ParseFileName, NameLongerThanTheOutNameIsRefused) {
  // "Times-Roman" is 11 bytes and needs 12 with its NUL.
  Parsed fits = parse("Times-Roman.afm", 12);
  EXPECT_EQ(fits.name, "Times-Roman");
  EXPECT_EQ(fits.log, "");

  for (const char* fileName : {"Times-Roman.afm", "Screen-Times-Roman.10.afm"}) {
    // With only 11 bytes both names are refused, and the screen name's parsed size of 10 is reset
    // to 0.
    Parsed p = parse(fileName, 11);
    EXPECT_EQ(p.log, "Assertion failed: Font name too long for parseFileName's buffer\n") << fileName;
    EXPECT_EQ(p.name, "") << fileName;
    EXPECT_EQ(p.size, 0) << fileName;
  }
}

// strcmp's magnitude is unspecified, so only the sign is compared.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(Rstrcmp, ComparesTheTail) {
  struct Case {
    const char* string;
    const char* suffix;
    int sign;
  };
  // "afm" is shorter than ".afm", so the result is 1 without any comparison. The empty suffix
  // matches any string.
  const Case cases[] = {
      {"abc", "abcd", 1},  // shorter than the suffix
      {"afm", ".afm", 1},       {"font.afm", ".afm", 0},  {".afm", ".afm", 0}, {"anything", "", 0}, {"", "", 0},
      {"font.bdf", ".afm", 1},                             // ".bdf" sorts after ".afm"
      {"font.aaa", ".afm", -1}, {"font.afm", "T.afm", 1},  // 't' > 'T'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(rstrcmp(c.string, c.suffix)), c.sign) << c.string << " / " << c.suffix;
  }
}

TEST(PathStrcat, JoinsIntoTheOutputBuffer) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"/usr/fonts", "Times.afm", "/usr/fonts/Times.afm"},
      {"", "Times.afm", "/Times.afm"},
      {"/usr/fonts", "", "/usr/fonts/"},
      {"/", "x", "//x"},
  };
  for (const Case& c : cases) {
    char out[64];
    // The 'Z' fill would show if the result were not terminated.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(pathStrcat(c.directory, c.name, out), out);
    EXPECT_STREQ(out, c.joined);
  }
}

TEST(PathStrcat, AppendsInPlaceWhenOutputIsTheDirectory) {
  // The directory is its own output, so only "/" and the name are appended.
  char buffer[64] = "/usr/fonts";
  EXPECT_EQ(pathStrcat(buffer, "Times.afm", buffer), buffer);
  EXPECT_STREQ(buffer, "/usr/fonts/Times.afm");
}

struct NamedFont {
  const char* name;
  int size;
};

TEST(StrStructCompare, SortsAndFindsRecordsByName) {
  NamedFont fonts[] = {{"Times", 1}, {"Courier", 2}, {"Helvetica", 3}, {"Symbol", 4}};
  std::qsort(fonts, 4, sizeof(NamedFont), strStructCompare);
  EXPECT_STREQ(fonts[0].name, "Courier");
  EXPECT_STREQ(fonts[1].name, "Helvetica");
  EXPECT_STREQ(fonts[2].name, "Symbol");
  EXPECT_STREQ(fonts[3].name, "Times");

  // strStructCompare compares the pointed-to names, so a key at a different address still matches.
  std::string key = "Symbol";  // a different pointer: compared by contents
  NamedFont wanted{key.c_str(), 0};
  auto* found = static_cast<NamedFont*>(std::bsearch(&wanted, fonts, 4, sizeof(NamedFont), strStructCompare));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size, 4);
  NamedFont missing{"Palatino", 0};
  // A name not in the table yields null.
  EXPECT_EQ(std::bsearch(&missing, fonts, 4, sizeof(NamedFont), strStructCompare), nullptr);
}

}  // namespace
