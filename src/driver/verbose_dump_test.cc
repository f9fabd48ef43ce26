// SPDX-License-Identifier: MIT
#include "driver/verbose_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/cache_image.h"
#include "driver/request_data.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"

#include "string_table_fixture.h"

namespace {

class VerboseDump : public StringTableTest {
 protected:
  // Appends the terminator that addToIndirectStringList writes at values[count], and passes the
  // count without it. For example, {text} becomes {text, 0} with count 1. The start returned is
  // narrowed to an entry's 16-bit list field.
  static uint16_t store(std::vector<uint32_t> values) {
    values.push_back(0);
    return static_cast<uint16_t>(
        addToIndirectStringList(values.data(), static_cast<int32_t>(values.size()) - 1, false));
  }

  // The dump of the image made from the current tables, as printed.
  static std::string dumpOfTables() {
    // The image is assembled from whatever the test added with addTRRMEntry. Stdout is flushed
    // before the capture ends, so that printf output still buffered is part of the result.
    TPMutableData buffer;
    assembleCacheImage(buffer);
    testing::internal::CaptureStdout();
    printRMData(buffer.bytes());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

// A lone entry heads its own group: the heads list is just 1, and Next is 0. Every optional field
// is 0, so no other lines appear.
TEST_F(VerboseDump, EntryWithOnlyAMessage) {
  TRRMEntry entry{};
  entry.message = str("doIt");
  addTRRMEntry(&entry);
  EXPECT_EQ(dumpOfTables(),
            "Number of entries: 1\n"
            "Head count: 1, heads: 1\n"
            "\n"
            "Message #1: <1> doIt\n"
            "isHead: YES\n"
            "Next: 0\n"
            "Head: 0\n"
            "\n");
}

TEST_F(VerboseDump, EveryField) {
  TRRMEntry printer{};
  printer.message = str("print:");
  printer.port = str("Port");
  printer.provider = str("Acme");
  printer.path = str("/bin/pf");
  printer.userData = str("data");
  printer.host = str("host");
  // The expected offsets follow the order of the str calls. "print:" at 1 takes seven bytes with
  // its terminator, so "Port" is at 8, "Acme" at 13, "/bin/pf" at 18, and so on.
  const uint32_t text = str("text"), pdf = str("pdf"), lang = str("default"), title = str("Print");
  // The backslash escape stays as ten plain characters, both in the string table and in the dump.
  const uint32_t encodedTitle = str("Pr\\u0069nt");
  // The list area starts at word 1. {text, 0} lands at 1 and {pdf, 0} at 3. Each two-element list
  // takes three words, giving 5, 8, 11 and 14, and the speller's languages follow at 17.
  printer.sendTypes = store({text});
  printer.returnTypes = store({pdf});
  printer.menuItems = store({lang, title});
  printer.keyEquivalents = store({lang, 'P'});
  printer.encodedMenuItems = store({lang, encodedTitle});
  printer.encodedKeyEquivalents = store({lang, 'p'});
  printer.timeout = 30;
  // flagFromPropertyList changes nothing printed. flagPrintFilter with flagDeviceDependent gives
  // both the "Print Filter" label and the Device Dependent line.
  printer.flags = flagPrintFilter | flagDeviceDependent | flagFromPropertyList;
  addTRRMEntry(&printer);

  TRRMEntry speller{};
  speller.flags = flagSpellChecker;
  speller.message = str("spell");
  // The printer's path offset is reused, so both entries print <18>.
  speller.path = printer.path;
  // Its send types differ from the printer's, so the speller forms a second group; the heads list
  // reads 1 2.
  speller.sendTypes = store({str("English"), str("French")});
  addTRRMEntry(&speller);

  // The copy keeps every list index, so it joins entry 1's group. The expected dump gives entry 1
  // Next 3, and entry 3 isHead NO with Head 0: Head counts from 0, while Next and the heads list
  // count from 1.
  TRRMEntry again = printer;  // same types as the first: joins its group
  // flagFilter gives the label "Filter". Without flagPrintFilter or flagDeviceDependent there is
  // no Device Dependent line, and a negative timeout prints as it is.
  again.flags = flagFilter | flagNoActivate;
  again.timeout = -5;
  addTRRMEntry(&again);

  EXPECT_EQ(dumpOfTables(),
            "Number of entries: 3\n"
            "Head count: 2, heads: 1 2\n"
            "\n"
            "Print Filter #1: <1> print:\n"
            "Port: <8> Port\n"
            "Provider: <13> Acme\n"
            "Path: <18> /bin/pf\n"
            "User Data: <26> data\n"
            "Host: <31> host\n"
            "Send Type(s): (1) <36> text\n"
            "Return Type(s): (3) <41> pdf\n"
            "Menu Item(s): (5) <45> default, <53> Print\n"
            "Key Equivalent(s): (8) <45> default, P\n"
            "Encoded Menu Entries(s): (11) <45> default, <59> Pr\\u0069nt\n"
            "Encoded Key Equivalents(s): (14) <45> default, p\n"
            "Device Dependent: YES\n"
            "Timeout: 30\n"
            "isHead: YES\n"
            "Next: 3\n"
            "Head: 0\n"
            "\n"
            "Spell Checker #2: <70> spell\n"
            "Path: <18> /bin/pf\n"
            "Language(s): (17) <76> English, <84> French\n"
            "isHead: YES\n"
            "Next: 0\n"
            "Head: 1\n"
            "\n"
            "Filter #3: <1> print:\n"
            "Port: <8> Port\n"
            "Provider: <13> Acme\n"
            "Path: <18> /bin/pf\n"
            "User Data: <26> data\n"
            "Host: <31> host\n"
            "Send Type(s): (1) <36> text\n"
            "Return Type(s): (3) <41> pdf\n"
            "Menu Item(s): (5) <45> default, <53> Print\n"
            "Key Equivalent(s): (8) <45> default, P\n"
            "Encoded Menu Entries(s): (11) <45> default, <59> Pr\\u0069nt\n"
            "Encoded Key Equivalents(s): (14) <45> default, p\n"
            "Timeout: -5\n"
            "isHead: NO\n"
            "Next: 0\n"
            "Head: 0\n"
            "\n");
}

TEST_F(VerboseDump, KindLabelAndDeviceDependentLine) {
  struct Case {
    uint16_t flags;
    const char* firstLine;
    bool deviceDependentLine;
  };
  const Case cases[] = {
      {0, "Message #4: <1> m", false},
      {flagNoActivate, "Message #4: <1> m", false},
      {flagNoActivate | flagNoDeactivate | flagFromPropertyList, "Message #4: <1> m", false},
      {flagPrintFilter, "Print Filter #4: <1> m", false},
      {flagPrintFilter | flagDeviceDependent, "Print Filter #4: <1> m", true},
      {flagFilter | flagPrintFilter | flagDeviceDependent, "Filter #4: <1> m", true},
      {flagSpellChecker | flagFilter, "Spell Checker #4: <1> m", false},
  };
  // "m" sits at offset 1. Every list field of the zeroed entry is 0, so lists is never read and no
  // list lines appear.
  const char strings[] = "\0m";
  const uint32_t lists[1] = {0};
  // Each case prints entry 4. The zeroed isHead, next and head give the same three closing lines
  // every time.
  for (const Case& c : cases) {
    TRRMEntry entry{};
    entry.message = 1;
    entry.flags = c.flags;
    testing::internal::CaptureStdout();
    printEntry(&entry, 4, strings, lists);
    std::fflush(stdout);
    std::string expected = std::string(c.firstLine) + (c.deviceDependentLine ? "\nDevice Dependent: YES" : "") +
                           "\nisHead: NO\nNext: 0\nHead: 0\n\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.flags;
  }
}

TEST_F(VerboseDump, ListsPrintTheirStartAndAlternateForKeys) {
  const char strings[] = "\0en\0fr";
  // Index 1 starts a pair list (en, a, fr, b) that ends at the 0 in word 5. Index 6 starts a
  // string-only list, en then fr.
  const uint32_t lists[] = {0, 1, 'a', 4, 'b', 0, 1, 4, 0};
  struct Case {
    uint32_t index;
    bool allStrings;
    const char* printed;
  };
  // Starting at 3 or 7 prints from inside a list up to its terminator. Starting at 5 or 0 meets a
  // 0 word at once and prints nothing.
  const Case cases[] = {
      {1, false, "(1) <1> en, a, <4> fr, b"},
      {3, false, "(3) <4> fr, b"},
      {6, true, "(6) <1> en, <4> fr"},
      {7, true, "(7) <4> fr"},
      {5, true, ""},
      {0, false, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    istrings(c.index, strings, lists, c.allStrings);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.index;
  }
}

// The numbers in the expected dump are readable, so finishCacheImage with true prints the same
// dump as printRMData, before any change of byte order.
TEST_F(VerboseDump, PrintedWithMinusVBeforeTheConversion) {
  TRRMEntry entry{};
  entry.message = str("doIt");
  // "doIt" takes offsets 1 to 5, so "text" is at 6, and its list starts at word 1.
  entry.sendTypes = store({str("text")});
  addTRRMEntry(&entry);
  TPMutableData buffer;
  assembleCacheImage(buffer);
  testing::internal::CaptureStdout();
  finishCacheImage(buffer, 0, true);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of entries: 1\n"
            "Head count: 1, heads: 1\n"
            "\n"
            "Message #1: <1> doIt\n"
            "Send Type(s): (1) <6> text\n"
            "isHead: YES\n"
            "Next: 0\n"
            "Head: 0\n"
            "\n");
}

}  // namespace
