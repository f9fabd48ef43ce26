// SPDX-License-Identifier: MIT
#include "menutext/menu_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tp_exception.h"
#include "run_helper.h"
#include "string_table_fixture.h"
#include "strings_file_bytes.h"

namespace {

// Text as a property list hands it over: UTF-16, or (not wide) one byte per
// character, written into bytes, where that holds it.
TPTextView inWidth(std::u16string_view units, bool wide, std::string& bytes) {
  // Not wide, the text is handed over as Latin-1 bytes when every character fits; text that
  // Latin-1 cannot hold falls through to its UTF-16 units, so the one-byte run of such a case
  // takes the same path as the wide one.
  if (!wide) {
    if (std::optional<std::string> oneByte = TPString(std::u16string(units)).dataUsingEncoding(TPISOLatin1StringEncoding)) {
      // The returned view points into bytes, which the caller owns, so bytes must outlive every
      // read of the view.
      bytes = std::move(*oneByte);
      return std::string_view(bytes);
    }
  }
  return units;
}

using Titles = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::pair<std::string, uint32_t>>;
using Strings = std::vector<std::string>;

// A provider with two language directories: English (UTF-16) translates to
// Latin-1, Greek (escapes in a plain file) to characters beyond it.
class MenuStringsTest : public StringTableTest {
 protected:
  void SetUp() override {
    StringTableTest::SetUp();
    // English is a UTF-16 file; its "F" = "E" gives the key tests a Latin-1 translation, and its
    // "Mail α" key lets a title beyond Latin-1 still find an English one.
    tree_.write("Mail.app/English.lproj/ServicesMenu.strings",
                utf16File(u"\"Mail Selection\" = \"Mail selection (en)\";\n\"F\" = \"E\";\n"
                          u"\"Mail \u03b1\" = \"Mail alpha\";\n"));
    // Greek is a plain file whose values are \U escapes of characters above U+00FF, so its
    // translations reach only the encoded lists.
    tree_.write("Mail.app/Greek.lproj/ServicesMenu.strings",
                "/* Greek */\n\"Mail Selection\" = \"\\U03a4\\U03b1\\U03c7\";\n\"F\" = \"\\U03a6\";\n");
    providerDir_ = TPString::stringWithCString(tree_.path() + "/Mail.app");
  }

  const TPString* provider() const { return &providerDir_; }

 private:
  TempTree tree_;
  TPString providerDir_;
};

// "Language Name " is 14 characters, so 114 more make 128, one above strippedLengthLimit, and the
// name is used as written; long127, with 113, is within the limit and strips to stripped127.
const std::string long128 = "Language Name " + std::string(114, 'X');
const std::string long127 = "Language Name " + std::string(113, 'X');
const std::string stripped127 = "languagename" + std::string(113, 'x');

TEST_F(MenuStringsTest, AddsTitlesInPlainAndEncodedForm) {
  // message goes onto the entry before the call: for "default", the lossy plain title of a text
  // beyond Latin-1 appears only when it is nonzero.
  struct Case {
    std::u16string language;
    std::u16string title;
    uint32_t message;
    bool withProvider;
    Strings inserted;  // the string table after the call, in order
    Titles encoded;
    Titles plain;
  };
  const std::string tau = "\\u03a4\\u03b1\\u03c7";
  // With a provider and a language other than "default", the table gains the title, the stripped
  // language, then each translation followed by its directory name, English before Greek; Greek's
  // pair is missing from the plain list because its text is beyond Latin-1.
  const Case cases[] = {
      {u"default",
       u"Mail Selection",
       1,
       true,
       {"Mail Selection", "default"},
       {{"default", "Mail Selection"}},
       {{"default", "Mail Selection"}}},
      {u"Default",
       u"Mail Selection",
       1,
       true,
       {"Mail Selection", "default"},
       {{"default", "Mail Selection"}},
       {{"default", "Mail Selection"}}},
      // Stored stripped, but only "default" as given skips the lookup.
      {u"Def ault",
       u"Mail Selection",
       1,
       true,
       {"Mail Selection", "default", "Mail selection (en)", "English", tau, "Greek"},
       {{"default", "Mail Selection"}, {"English", "Mail selection (en)"}, {"Greek", tau}},
       {{"default", "Mail Selection"}, {"English", "Mail selection (en)"}}},
      {u"French",
       u"Mail Selection",
       0,
       true,
       {"Mail Selection", "french", "Mail selection (en)", "English", tau, "Greek"},
       {{"french", "Mail Selection"}, {"English", "Mail selection (en)"}, {"Greek", tau}},
       {{"french", "Mail Selection"}, {"English", "Mail selection (en)"}}},
      {u"French",
       u"Mail Selection",
       0,
       false,
       {"Mail Selection", "french"},
       {{"french", "Mail Selection"}},
       {{"french", "Mail Selection"}}},
      {u"Fran\u00e7ais",
       u"Caf\u00e9",
       0,
       false,
       {"Caf\xe9",
        "fran\xe7"
        "ais"},
       {{"fran\xe7"
         "ais",
         "Caf\xe9"}},
       {{"fran\xe7"
         "ais",
         "Caf\xe9"}}},
      {std::u16string(long128.begin(), long128.end()),
       u"Mail Selection",
       0,
       false,
       {"Mail Selection", long128},
       {{long128, "Mail Selection"}},
       {{long128, "Mail Selection"}}},
      {std::u16string(long127.begin(), long127.end()),
       u"Mail Selection",
       0,
       false,
       {"Mail Selection", stripped127},
       {{stripped127, "Mail Selection"}},
       {{stripped127, "Mail Selection"}}},
      // Beyond Latin-1: the escaped form; the lossy form only for "default"
      // in an entry that has a message.
      {u"default",
       u"Mail \\ \u03b1",
       1,
       true,
       {"Mail \\\\ \\u03b1", "default", "Mail \\ ?"},
       {{"default", "Mail \\\\ \\u03b1"}},
       {{"default", "Mail \\ ?"}}},
      {u"DEFAULT",
       u"Mail \\ \u03b1",
       0,
       true,
       {"Mail \\\\ \\u03b1", "default"},
       {{"default", "Mail \\\\ \\u03b1"}},
       {}},
      {u"French",
       u"Mail \u03b1",
       1,
       true,
       {"Mail \\u03b1", "french", "Mail alpha", "English"},
       {{"french", "Mail \\u03b1"}, {"English", "Mail alpha"}},
       {{"English", "Mail alpha"}}},
      // A language that is empty or strips to nothing gives no pair (a 0 word
      // would end the list for every reader); its translations still come.
      {u"",
       u"Mail Selection",
       1,
       true,
       {"Mail Selection", "Mail selection (en)", "English", tau, "Greek"},
       {{"English", "Mail selection (en)"}, {"Greek", tau}},
       {{"English", "Mail selection (en)"}}},
      {u" \t", u"Mail Selection", 1, false, {"Mail Selection"}, {}, {}},
      // An empty title adds nothing and looks nothing up.
      {u"default", u"", 1, true, {}, {}, {}},
      {u"French", u"", 1, true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case runs once with UTF-16 text and once with one-byte text, and must give the same
    // result both ways.
    for (bool wide : {true, false}) {
      // Each run starts from the fixture's fresh state, so inserted is compared from the table's
      // first string.
      TearDown();
      SetUp();
      TRRMEntry entry{};
      prepareNewEntry(&entry);
      entry.message = c.message;
      // The byte buffers are declared here so they live through the call whose views point into
      // them.
      std::string languageBytes;
      std::string titleBytes;
      addMenuItem(&entry, inWidth(c.language, wide, languageBytes), inWidth(c.title, wide, titleBytes),
                  c.withProvider ? provider() : nullptr);
      std::string label = TPString(c.language).displayBytes() + " / " + TPString(c.title).displayBytes() +
                          (wide ? " (UTF-16)" : " (one byte)");
      EXPECT_EQ(tableStrings(), c.inserted) << label;
      EXPECT_EQ(titles(encodedMenuItems, encodedMIcount), c.encoded) << label;
      EXPECT_EQ(titles(menuItems, micount), c.plain) << label;
      // A title call never touches the key-equivalent lists.
      EXPECT_EQ(kecount + encodedKEcount, 0) << label;
    }
  }
}

TEST_F(MenuStringsTest, AddsKeyCharactersAsBytesOrCodes) {
  struct Case {
    std::u16string language;
    std::u16string key;
    bool withProvider;
    Strings inserted;
    Keys encoded;
    Keys plain;
  };
  // Only the first character of the key counts, and it is stored as its code rather than as a
  // table string, so inserted holds only the stripped language and the translations' directory
  // names; a code above 0xFF, such as Greek's 0x3A6, appears only in the encoded list.
  const Case cases[] = {
      {u"default", u"ab", true, {"default"}, {{"default", 'a'}}, {{"default", 'a'}}},
      {u"default", u"\u00e9", true, {"default"}, {{"default", 0xE9}}, {{"default", 0xE9}}},
      {u"default", u"a\u03b1", true, {"default"}, {{"default", 'a'}}, {{"default", 'a'}}},
      {u"default", u"\u03b1", true, {"default"}, {{"default", 0x3B1}}, {}},
      {u"Default", u"F", true, {"default"}, {{"default", 'F'}}, {{"default", 'F'}}},
      {u"French",
       u"F",
       true,
       {"french", "English", "Greek"},
       {{"french", 'F'}, {"English", 'E'}, {"Greek", 0x3A6}},
       {{"french", 'F'}, {"English", 'E'}}},
      {std::u16string(long128.begin(), long128.end()), u"F", false, {long128}, {{long128, 'F'}}, {{long128, 'F'}}},
      {u"default", u"", true, {}, {}, {}},
      {u"French", u"", true, {}, {}, {}},
      {u"", u"F", true, {"English", "Greek"}, {{"English", 'E'}, {"Greek", 0x3A6}}, {{"English", 'E'}}},
  };
  for (const Case& c : cases) {
    for (bool wide : {true, false}) {
      TearDown();
      SetUp();
      TRRMEntry entry{};
      prepareNewEntry(&entry);
      std::string languageBytes;
      std::string keyBytes;
      addKeyEquivalent(&entry, inWidth(c.language, wide, languageBytes), inWidth(c.key, wide, keyBytes),
                       c.withProvider ? provider() : nullptr);
      std::string label = TPString(c.language).displayBytes() + " / " + TPString(c.key).displayBytes() +
                          (wide ? " (UTF-16)" : " (one byte)");
      EXPECT_EQ(tableStrings(), c.inserted) << label;
      EXPECT_EQ(keys(encodedKeyEquivalents, encodedKEcount), c.encoded) << label;
      EXPECT_EQ(keys(keyEquivalents, kecount), c.plain) << label;
      // Likewise a key call never touches the title lists.
      EXPECT_EQ(micount + encodedMIcount, 0) << label;
    }
  }
}

TEST_F(MenuStringsTest, CallsAccumulateInCallOrder) {
  TRRMEntry entry{};
  prepareNewEntry(&entry);
  entry.message = 1;
  addMenuItem(&entry, TPString("default"), TPString("Mail Selection"), provider());
  addMenuItem(&entry, TPString("French"), TPString("Courrier"), provider());
  addKeyEquivalent(&entry, TPString("default"), TPString("M"), provider());
  addKeyEquivalent(&entry, TPString("French"), TPString("F"), provider());
  // "default" skips the translation lookup and "Courrier" has no entry in the strings files, so
  // only the French key brings in translations; "default" and "french" are not inserted again by
  // the key calls, the languages being remembered for the run.
  EXPECT_EQ(tableStrings(), (Strings{"Mail Selection", "default", "Courrier", "french", "English", "Greek"}));
  EXPECT_EQ(titles(menuItems, micount), (Titles{{"default", "Mail Selection"}, {"french", "Courrier"}}));
  // Greek's key code, above 0xFF, is in the encoded list only.
  EXPECT_EQ(keys(keyEquivalents, kecount), (Keys{{"default", 'M'}, {"french", 'F'}, {"English", 'E'}}));
  EXPECT_EQ(keys(encodedKeyEquivalents, encodedKEcount),
            (Keys{{"default", 'M'}, {"french", 'F'}, {"English", 'E'}, {"Greek", 0x3A6}}));
}

// Titles and keys beyond Latin-1 do not count against the callers' stop
// rule, so the encoded lists fill up first: further pairs are dropped.
TEST_F(MenuStringsTest, FullEncodedListsDropFurtherPairs) {
  TRRMEntry entry{};
  prepareNewEntry(&entry);
  // Marker words one past the 32 words the encoded lists are seen to hold; the checks below show
  // that no append writes there.
  encodedMenuItems[32] = 0xDEADBEEF;
  encodedKeyEquivalents[32] = 0xDEADBEEF;
  // Twenty languages, each with a title and a key beyond Latin-1, so every pair goes to the
  // encoded lists only: 20 pairs offered against room for 16.
  for (int i = 0; i < 20; ++i) {
    std::string name = "L";
    name += std::to_string(i);
    TPString language = TPString::stringWithCString(name);
    addMenuItem(&entry, language, TPString(u"\u03b1"), nullptr);
    addKeyEquivalent(&entry, language, TPString(u"\u03b2"), nullptr);
  }
  EXPECT_EQ(micount, 0);
  EXPECT_EQ(kecount, 0);
  // 32 words are 16 pairs: L0 to L15 are kept and L16 to L19 dropped.
  EXPECT_EQ(encodedMIcount, 32);
  EXPECT_EQ(encodedKEcount, 32);
  EXPECT_EQ(encodedMenuItems[32], 0xDEADBEEFu);
  EXPECT_EQ(encodedKeyEquivalents[32], 0xDEADBEEFu);
  // The last pair kept is the sixteenth, its language stored stripped, so "L15" reads "l15".
  EXPECT_EQ(titles(encodedMenuItems, encodedMIcount).back(), (std::pair<std::string, std::string>{"l15", "\\u03b1"}));
  EXPECT_EQ(keys(encodedKeyEquivalents, encodedKEcount).back(), (std::pair<std::string, uint32_t>{"l15", 0x3B2}));
}

// Languages are remembered as written for the run: a name met again, or
// written another way, gives the same stripped string; a new run starts
// from a new table. A name that raises raises every time.
TEST_F(MenuStringsTest, LanguagesWrittenAgainGiveTheSameString) {
  // Two runs, each from a fresh fixture state, show that remembered languages do not carry over
  // into a new table.
  for (int run = 0; run < 2; ++run) {
    TearDown();
    SetUp();
    TRRMEntry entry{};
    prepareNewEntry(&entry);
    // Inserting a string first moves every offset of this run, so a language remembered from run 0
    // would name the wrong string and the expected pairs would not match.
    if (run == 1) str("taken first");  // the strings of this run lie elsewhere
    // Three identical spellings of French, one with capitals and blanks, and two of Greek: each
    // gives the same stripped string, so four french pairs come, then two greek ones.
    for (const char16_t* language : {u"French", u"French", u" FRENCH\t", u"French", u"Greek", u"Greek"}) {
      addMenuItem(&entry, TPString(language), TPString("Mail"), nullptr);
    }
    std::vector<std::pair<std::string, std::string>> expected(4, {"french", "Mail"});
    expected.insert(expected.end(), 2, {"greek", "Mail"});
    EXPECT_EQ(titles(menuItems, micount), expected) << "run " << run;
    // Asked twice, the name beyond Latin-1 raises both times.
    for (int i = 0; i < 2; ++i) {
      EXPECT_THROW(addMenuItem(&entry, TPString(u"\u0395\u03bb"), TPString("Mail"), nullptr), TPException);
    }
  }
}

// A language name that C strings cannot hold raises after the title was
// stored; the provider's guard skips the rest of it.
TEST_F(MenuStringsTest, LanguageBeyondLatin1Raises) {
  TRRMEntry entry{};
  prepareNewEntry(&entry);
  EXPECT_THROW(addMenuItem(&entry, TPString(u"\u0395\u03bb"), TPString("Mail Selection"), provider()),
               TPException);
  EXPECT_THROW(addKeyEquivalent(&entry, TPString(u"\u0395\u03bb"), TPString("M"), provider()),
               TPException);
  // The title reaches the table before the language raises; the key call adds no string, as key
  // codes are not stored there, and no list gains a pair.
  EXPECT_EQ(tableStrings(), (Strings{"Mail Selection"}));
  EXPECT_EQ(micount + encodedMIcount + kecount + encodedKEcount, 0);
}

}  // namespace
