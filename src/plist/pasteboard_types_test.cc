// SPDX-License-Identifier: MIT
#include "plist/pasteboard_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tp_autorelease_pool.h"
#include "string_table_fixture.h"

namespace {

using PasteboardTypesTest = StringTableTest;

// "t0", "t1", ...: built by appending, as g++ 12 at -O3 takes "t" + string for
// an overlapping copy (-Wrestrict).
std::string numberedName(int i) {
  std::string name = "t";
  return name += std::to_string(i);
}

TEST_F(PasteboardTypesTest, ConvertsOldNames) {
  struct Case {
    const char* name;
    const char* converted;  // null: the argument itself comes back
  };
  const Case cases[] = {
      // Stems count only behind exactly two characters, whatever they are.
      {"TRAsciiPboardType", "Tarn plain ascii pasteboard type"},
      {"XYAsciiPboard", "Tarn plain ascii pasteboard type"},
      {"\xe9\xff"
       "AsciiPboard",
       "Tarn plain ascii pasteboard type"},
      {"TRXAsciiPboardType", nullptr},
      {"AsciiPboardType", nullptr},
      {"NXColorPboardType", "TPColor pasteboard type"},
      {"NXStringPboardType", "TPStringPboardType"},
      {"NXFindPboardType", "Tarn obsolete pasteboard type"},
      {"NXDataLinkPboardType", "Tarn datalink pasteboard type"},
      // Typed file names: the character behind the old prefix becomes a colon.
      {"TRFilenamePboardType:rtf", "TRTypedFilenamePboardType:rtf"},
      {"TRFilenamePboardType.rtf", "TRTypedFilenamePboardType:rtf"},
      {"TRFilenamePboardType:", "TRTypedFilenamePboardType:"},
      {"TRFilenamePboardType:\xe9t\xe9", "TRTypedFilenamePboardType:\xe9t\xe9"},
      {"TPFilenamesPboardType:tiff", "TPTypedFilenamesPboardType:tiff"},
      {"TRFileContentsPboardType:rtf", "TRTypedFileContentsPboardType:rtf"},
      // A bare old prefix is no typed name; the stems decide.
      {"TRFilenamePboardType", "Tarn filename pasteboard type"},
      {"TPFilenamesPboardType", "TPFilenamesPboardType"},
      {"TRFileContentsPboardType", "TRFileContentsPboardType"},
      {"Tarn TIFF v4.0 pasteboard type", nullptr},
      {"", nullptr},
      {"TR", nullptr},
  };
  TPAutoreleasePool pool;
  for (const Case& c : cases) {
    const char* result = convertType(c.name);
    if (c.converted) {
      EXPECT_STREQ(result, c.converted) << c.name;
    } else {
      EXPECT_EQ(result, c.name) << c.name;
    }
  }
  EXPECT_TRUE(tableStrings().empty()) << "converting inserts nothing";
}

TEST_F(PasteboardTypesTest, ConvertedNamesStayValidUntilTheScopeEnds) {
  TPAutoreleasePool pool;
  const char* first = convertType("TRFilenamePboardType:rtf");
  const char* second = convertType("TPFilenamesPboardType:tiff");
  for (int i = 0; i < 100; ++i) convertType("NXAsciiPboardType");
  EXPECT_STREQ(first, "TRTypedFilenamePboardType:rtf");
  EXPECT_STREQ(second, "TPTypedFilenamesPboardType:tiff");
}

TEST_F(PasteboardTypesTest, AddsConvertedNamesWithTheirPartners) {
  struct Case {
    std::vector<const char*> added;  // provider names, converted before adding
    std::vector<std::string> list;   // also the strings inserted, in order
  };
  const Case cases[] = {
      {{"TRAsciiPboardType"}, {"Tarn plain ascii pasteboard type", "TPStringPboardType"}},
      {{"TRXAsciiPboardType"}, {"TRXAsciiPboardType"}},
      {{"AsciiPboardType"}, {"AsciiPboardType"}},
      {{"TPColor pasteboard type", "TRColor pasteboard type"}, {"TPColor pasteboard type", "TRColor pasteboard type"}},
      {{"TRColor pasteboard type"}, {"TRColor pasteboard type", "TPColor pasteboard type"}},
      {{"NXColorPboardType"}, {"TPColor pasteboard type", "TRColor pasteboard type"}},
      {{"TRFilenamePboardType:rtf"}, {"TRTypedFilenamePboardType:rtf", "TPTypedFilenamesPboardType:rtf"}},
      {{"TRFilenamePboardType.rtf"}, {"TRTypedFilenamePboardType:rtf", "TPTypedFilenamesPboardType:rtf"}},
      {{"TPFilenamesPboardType:tiff"}, {"TPTypedFilenamesPboardType:tiff", "TRTypedFilenamePboardType:tiff"}},
      {{"TRTypedFilenamePboardType.gif"}, {"TRTypedFilenamePboardType.gif", "TPTypedFilenamesPboardType:gif"}},
      {{"TRTypedFilenamePboardType"}, {"TRTypedFilenamePboardType"}},
      {{"TRFileContentsPboardType:rtf"}, {"TRTypedFileContentsPboardType:rtf"}},
      {{"TRFilenamePboardType"}, {"Tarn filename pasteboard type", "TPFilenamesPboardType"}},
      {{"TPFilenamesPboardType"}, {"TPFilenamesPboardType", "Tarn filename pasteboard type"}},
      {{"NXStringPboardType", "NXAsciiPboardType"}, {"TPStringPboardType", "Tarn plain ascii pasteboard type"}},
      {{"Tarn TIFF v4.0 pasteboard type", "Tarn TIFF v4.0 pasteboard type"}, {"Tarn TIFF v4.0 pasteboard type"}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    TPAutoreleasePool pool;
    int32_t count = 0;
    for (const char* name : c.added) addTypeAndExpand(sendTypes, count, convertType(name));
    std::string label = c.added[0];
    EXPECT_EQ(names(sendTypes, count), c.list) << label;
    EXPECT_EQ(tableStrings(), c.list) << label;

    // Written names give the same, converted afresh and then remembered;
    // a new run remembers nothing of the table before.
    TearDown();
    SetUp();
    count = 0;
    for (const char* name : c.added) addWrittenType(sendTypes, count, name);
    int32_t again = 0;
    for (const char* name : c.added) addWrittenType(returnTypes, again, name);
    EXPECT_EQ(names(sendTypes, count), c.list) << label << ", written";
    EXPECT_EQ(names(returnTypes, again), c.list) << label << ", written again";
    EXPECT_EQ(tableStrings(), c.list) << label << ", written";
  }
}

// Past the names it remembers, a written name is converted every time, with
// the same result.
TEST_F(PasteboardTypesTest, WrittenNamesBeyondThoseRememberedAddTheSame) {
  int32_t count = 0;
  for (int i = 0; i < 5000; ++i) {
    count = 0;
    addWrittenType(sendTypes, count, ("NX" + numberedName(i) + "ColorPboardType").c_str());
  }
  for (const char* name : {"XYColorPboardType", "NXt4999ColorPboardType", "TRFilenamePboardType.rtf"}) {
    for (int round = 0; round < 2; ++round) {
      count = 0;
      addWrittenType(sendTypes, count, name);
      int32_t expected = 0;
      TPAutoreleasePool pool;
      addTypeAndExpand(returnTypes, expected, convertType(name));
      EXPECT_EQ(names(sendTypes, count), names(returnTypes, expected)) << name;
    }
  }
}

TEST_F(PasteboardTypesTest, AddingAnExistingNameChangesNothing) {
  int32_t count = 0;
  addTypeAndExpand(returnTypes, count, "TPColor pasteboard type");
  std::vector<std::string> before = tableStrings();
  addTypeAndExpand(returnTypes, count, "TRColor pasteboard type");
  addType(returnTypes, count, "TPColor pasteboard type");
  addType(returnTypes, count, "");
  addTypeAndExpand(returnTypes, count, convertType(nullptr));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(tableStrings(), before);
}

// A list keeps its last word for the terminator: 512 names at most, so the
// partner of a 512th name is left out (its string still enters the table).
TEST_F(PasteboardTypesTest, ListTakesAtMost512Names) {
  struct Case {
    const char* name;
    int32_t countAfter;
    std::vector<std::string> tail;
    const char* lastInTable;
  };
  const Case cases[] = {
      {"Tarn plain ascii pasteboard type", 512, {"t510", "Tarn plain ascii pasteboard type"}, "TPStringPboardType"},
      {"t7", 511, {"t509", "t510"}, "t510"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    int32_t count = 0;
    for (int i = 0; i < 511; ++i) addType(sendTypes, count, numberedName(i).c_str());
    sendTypes[512] = 0xDEADBEEF;
    addTypeAndExpand(sendTypes, count, c.name);
    EXPECT_EQ(count, c.countAfter) << c.name;
    EXPECT_EQ(sendTypes[512], 0xDEADBEEFu) << c.name;
    std::vector<std::string> all = names(sendTypes, count);
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), c.tail) << c.name;
    EXPECT_EQ(tableStrings().back(), c.lastInTable) << c.name;
  }

  // A name already listed makes room for nothing, but its new partner fits.
  TearDown();
  SetUp();
  int32_t count = 0;
  addType(sendTypes, count, "TPStringPboardType");
  for (int i = 0; i < 510; ++i) addType(sendTypes, count, numberedName(i).c_str());
  addTypeAndExpand(sendTypes, count, "TPStringPboardType");
  EXPECT_EQ(count, 512);
  EXPECT_EQ(at(sendTypes[511]), "Tarn plain ascii pasteboard type");

  // Full: a further new name and its partner enter the table but not the list.
  sendTypes[512] = 0xDEADBEEF;
  addTypeAndExpand(sendTypes, count, "TPColor pasteboard type");
  EXPECT_EQ(count, 512);
  EXPECT_EQ(sendTypes[512], 0xDEADBEEFu);
  std::vector<std::string> strings = tableStrings();
  EXPECT_EQ(std::vector<std::string>(strings.end() - 2, strings.end()),
            (std::vector<std::string>{"TPColor pasteboard type", "TRColor pasteboard type"}));
}

}  // namespace
