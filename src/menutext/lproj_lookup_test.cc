// SPDX-License-Identifier: MIT
#include "menutext/lproj_lookup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menutext/lproj_callbacks.h"
#include "menutext/lproj_strings.h"
#include "menutext/menu_strings.h"
#include "platform/tp_file_manager.h"
#include "run_helper.h"
#include "string_table_fixture.h"
#include "strings_file_bytes.h"

namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;
using Titles = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::pair<std::string, uint32_t>>;
using Strings = std::vector<std::string>;

Calls recorded;

void record(const TPString& language, TPTextView text) {
  recorded.emplace_back(language.displayBytes(), TPString().assign(text).displayBytes());
}

class LProjLookupTest : public StringTableTest {
 protected:
  void SetUp() override {
    StringTableTest::SetUp();
    recorded.clear();
  }

  TPString dir(const std::string& relative) const { return TPString::stringWithCString(tree_.path() + "/" + relative); }

  /// A provider whose language directories show every way a strings file
  /// can be found, read, parsed and looked up, or not.
  TPString mixedProvider() const {
    const std::string p = "Mixed.app/";
    tree_.write(p + ".lproj/ServicesMenu.strings", "\"Open\" = \"hidden\";");
    tree_.write(p + "Basque.lproj/ServicesMenu.strings", "\"Open\";");
    tree_.write(p + "English.lproj/ServicesMenu.strings", utf16File(u"\"Open\" = \"Open (en)\";\n"));
    tree_.write(p + "French.lproj/ServicesMenu.strings", "// Latin-1\n\"Open\" = \"Ouvrir \xe0\";\n");
    tree_.mkdir(p + "German.lproj");
    tree_.write(p + "Italian.lproj/ServicesMenu.strings", "\"Close\" = \"Chiudi\";");
    tree_.write(p + "Japanese.lproj/ServicesMenu.strings", utf16File(u"\"Open\" = \"\u958b\u304f\";", true));
    tree_.write(p + "Notes.LPROJ/ServicesMenu.strings", "\"Open\" = \"notes\";");
    tree_.write(p + "Russian.lproj/ServicesMenu.strings", "\"Open\" = (\"a\", \"b\");");
    tree_.write(p + "Spanish.lproj/ServicesMenu.strings", "\"Open\" = \"Abrir\";\n\"Close\" = ;\n");
    tree_.write(p + "Swedish.lproj/ServicesMenu.strings", utf8File("\"Open\" = \"\xc3\x96ppna\";"));
    tree_.write(p + "Thai.lproj/ServicesMenu.strings", utf8File("\"Open\" = \"\xc3\";"));
    tree_.write(p + "Welsh.lproj/ServicesMenu.strings", utf16File(u"\"Open\" = \"Agor\";") + "x");
    tree_.write(p + "Zulu.lproj", "\"Open\" = \"file\";");
    tree_.write(p + "readme.txt", "\"Open\" = \"readme\";");
    return dir("Mixed.app");
  }

  /// A provider with count language directories L00, L01, ... whose strings
  /// files translate "Open" and "O" into what make gives.
  TPString numberedProvider(int count, std::u16string (*make)(int)) const {
    for (int i = 0; i < count; ++i) {
      std::string name = (i < 10 ? "L0" : "L") + std::to_string(i);
      tree_.write("Numbered.app/" + name + ".lproj/ServicesMenu.strings", utf16File(make(i)));
    }
    return dir("Numbered.app");
  }

  mutable TempTree tree_;
};

std::u16string latinTranslations(int i) {
  std::u16string n(1, static_cast<char16_t>(u'a' + i));
  return u"\"Open\" = \"Open " + n + u"\";\n\"O\" = \"" + n + u"\";\n";
}

std::u16string greekTranslations(int i) {
  std::u16string n(1, static_cast<char16_t>(u'\u03b1' + i));
  return u"\"Open\" = \"" + n + u"\";\n\"O\" = \"" + n + u"\";\n";
}

TEST_F(LProjLookupTest, WalksLanguageDirectoriesInListingOrder) {
  TPString provider = mixedProvider();
  struct Case {
    const char* key;
    int32_t count;
    Calls calls;
  };
  const Case cases[] = {
      {"Open",
       0,
       {{"Basque", "Open"},
        {"English", "Open (en)"},
        {"French", "Ouvrir \xe0"},
        {"Japanese", "\xe9\x96\x8b\xe3\x81\x8f"},
        {"Swedish", "\xd6ppna"}}},
      {"Close", 31, {{"Italian", "Chiudi"}}},
      {"Missing", 0, {}},
      {"Open", 32, {}},
  };
  for (const Case& c : cases) {
    recorded.clear();
    parseLProj(TPString(c.key), provider, &c.count, record);
    EXPECT_EQ(recorded, c.calls) << c.key << " " << c.count;
  }
  recorded.clear();
  int32_t count = 0;
  parseLProj(TPString("Open"), dir("Nowhere.app"), &count, record);
  parseLProj(TPString("Open"), dir("Mixed.app/readme.txt"), &count, record);
  EXPECT_TRUE(recorded.empty());
}

TEST_F(LProjLookupTest, StopsOnceTheCountPasses31) {
  struct Case {
    LProjCallback callback;
    const char* key;
    int32_t* count;
  };
  const Case cases[] = {
      {addLprojMenuItemString, "Open", &micount},
      {addLprojKeyEquivString, "O", &kecount},
      {oldAddLprojMenuItemString, "Open", &micount},
      {oldAddLprojKeyEquivString, "O", &kecount},
  };
  TPString provider = numberedProvider(20, latinTranslations);
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    TRRMEntry entry{};
    prepareNewEntry(&entry);
    *c.count = 2;  // one pair is there already
    parseLProj(TPString(c.key), provider, c.count, c.callback);
    EXPECT_EQ(*c.count, 32);
    Strings languages = tableStrings();
    EXPECT_EQ(std::count(languages.begin(), languages.end(), "L14"), 1);
    EXPECT_EQ(std::count(languages.begin(), languages.end(), "L15"), 0);
  }
}

// Translations beyond Latin-1 reach only the encoded list: the plain count
// stays, every directory is visited, and the full encoded list drops pairs.
TEST_F(LProjLookupTest, TranslationsBeyondLatin1DoNotStopTheWalk) {
  TPString provider = numberedProvider(20, greekTranslations);
  TRRMEntry entry{};
  prepareNewEntry(&entry);
  entry.message = 1;
  addMenuItem(&entry, TPString("default"), TPString("Open"), nullptr);
  addKeyEquivalent(&entry, TPString("default"), TPString("O"), nullptr);
  encodedMenuItems[32] = 0xDEADBEEF;
  encodedKeyEquivalents[32] = 0xDEADBEEF;
  parseLProj(TPString("Open"), provider, &micount, addLprojMenuItemString);
  parseLProj(TPString("O"), provider, &kecount, addLprojKeyEquivString);
  EXPECT_EQ(micount, 2);
  EXPECT_EQ(kecount, 2);
  EXPECT_EQ(encodedMIcount, 32);
  EXPECT_EQ(encodedKEcount, 32);
  EXPECT_EQ(encodedMenuItems[32], 0xDEADBEEFu);
  EXPECT_EQ(encodedKeyEquivalents[32], 0xDEADBEEFu);
  EXPECT_EQ(titles(encodedMenuItems, encodedMIcount).back(), (Titles::value_type{"L14", "\\u03bf"}));
  EXPECT_EQ(keys(encodedKeyEquivalents, encodedKEcount).back(), (Keys::value_type{"L14", 0x3BF}));
  Strings strings = tableStrings();
  EXPECT_EQ(strings.back(), "L19");
  EXPECT_EQ(strings.size(), 2u + 2 * 20);
}

TEST_F(LProjLookupTest, CallbacksFillTheirLists) {
  struct Case {
    LProjCallback callback;
    std::u16string language;
    std::u16string text;
    Strings inserted;
    Titles encodedTitles;
    Titles plainTitles;
    Keys encodedKeys;
    Keys plainKeys;
  };
  const Case cases[] = {
      {addLprojMenuItemString,
       u"English",
       u"Open",
       {"Open", "English"},
       {{"English", "Open"}},
       {{"English", "Open"}},
       {},
       {}},
      {addLprojMenuItemString, u"Greek", u"\u0391", {"\\u0391", "Greek"}, {{"Greek", "\\u0391"}}, {}, {}, {}},
      // An empty translation or language gives no pair (a 0 word would end the
      // list for every reader); the strings are stored all the same.
      {addLprojMenuItemString, u"English", u"", {"English"}, {}, {}, {}, {}},
      {addLprojMenuItemString, u"", u"Open", {"Open"}, {}, {}, {}, {}},
      {addLprojKeyEquivString, u"English", u"Ok", {"English"}, {}, {}, {{"English", 'O'}}, {{"English", 'O'}}},
      {addLprojKeyEquivString, u"Greek", u"\u0391", {"Greek"}, {}, {}, {{"Greek", 0x391}}, {}},
      {addLprojKeyEquivString, u"English", u"", {"English"}, {}, {}, {}, {}},
      {addLprojKeyEquivString, u"", u"Ok", {}, {}, {}, {}, {}},
      // The request-section route: plain lists only, as C strings; what they
      // cannot hold is left out.
      {oldAddLprojMenuItemString, u"French", u"Ouvrir", {"Ouvrir", "French"}, {}, {{"French", "Ouvrir"}}, {}, {}},
      {oldAddLprojMenuItemString, u"French", u"", {"French"}, {}, {}, {}, {}},
      {oldAddLprojMenuItemString, u"Greek", u"\u0391", {}, {}, {}, {}, {}},
      {oldAddLprojKeyEquivString, u"French", u"Fermer", {"French"}, {}, {}, {}, {{"French", 'F'}}},
      {oldAddLprojKeyEquivString, u"French", u"\u00e9", {"French"}, {}, {}, {}, {{"French", 0xE9}}},
      {oldAddLprojKeyEquivString, u"French", u"", {"French"}, {}, {}, {}, {}},
      {oldAddLprojKeyEquivString, u"Greek", u"F\u0391", {"Greek"}, {}, {}, {}, {{"Greek", 'F'}}},
      {oldAddLprojKeyEquivString, u"Greek", u"\u0391", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // A translation comes in the width of its strings file's text: UTF-16,
    // or one byte per character where that holds it. Both fill alike.
    const TPString wide(c.text);
    const std::optional<std::string> oneByte = wide.dataUsingEncoding(TPISOLatin1StringEncoding);
    std::vector<TPTextView> forms{wide};
    if (oneByte) forms.emplace_back(std::string_view(*oneByte));
    for (TPTextView text : forms) {
      TearDown();
      SetUp();
      TRRMEntry entry{};
      prepareNewEntry(&entry);
      c.callback(TPString(c.language), text);
      std::string label = TPString(c.language).displayBytes() + " / " + wide.displayBytes() +
                          (text.isWide() ? " (UTF-16)" : " (one byte)");
      EXPECT_EQ(tableStrings(), c.inserted) << label;
      EXPECT_EQ(titles(encodedMenuItems, encodedMIcount), c.encodedTitles) << label;
      EXPECT_EQ(titles(menuItems, micount), c.plainTitles) << label;
      EXPECT_EQ(keys(encodedKeyEquivalents, encodedKEcount), c.encodedKeys) << label;
      EXPECT_EQ(keys(keyEquivalents, kecount), c.plainKeys) << label;
    }
  }
}

// The strings tables are kept for the latest provider directory: a series of
// lookups must give what it gives when every lookup reads the files anew.
TEST_F(LProjLookupTest, KeptStringsGiveTheSameCallsAsFreshReads) {
  TPString mixed = mixedProvider();
  TPString numbered = numberedProvider(3, latinTranslations);
  if (::geteuid() != 0) {
    // An unreadable strings file (root could read it anyway).
    tree_.write("Mixed.app/Catalan.lproj/ServicesMenu.strings", "\"Open\" = \"Obrir\";", 0);
  }
  const std::pair<TPString, const char*> lookups[] = {
      {mixed, "Open"},    {mixed, "Close"}, {numbered, "Open"}, {mixed, "Open"},
      {mixed, "Missing"}, {numbered, "O"},  {numbered, "O"},    {mixed, "Close"},
  };
  int32_t count = 0;
  for (const auto& [provider, key] : lookups) parseLProj(TPString(key), provider, &count, record);
  Calls kept = recorded;
  recorded.clear();
  for (const auto& [provider, key] : lookups) {
    resetMenuText();
    parseLProj(TPString(key), provider, &count, record);
  }
  EXPECT_EQ(recorded, kept);
  EXPECT_EQ(kept.size(), 5u + 1 + 3 + 5 + 3 + 3 + 1);
}

// Plain provider files in one directory look their texts up in that
// directory, with bundles in between: its tables are read once while the
// bundles come and go, and dropped once a directory outside it is asked for.
TEST_F(LProjLookupTest, HoldingDirectoryIsKeptWhileItsBundlesAreRead) {
  tree_.write("Services/Fr.lproj/ServicesMenu.strings", "\"Open\" = \"Ouvrir\";");
  tree_.write("Services/A.app/De.lproj/ServicesMenu.strings", "\"Open\" = \"Offnen\";");
  tree_.write("Services/B.app/It.lproj/ServicesMenu.strings", "\"Open\" = \"Aprire\";");
  tree_.write("Other/Es.lproj/ServicesMenu.strings", "\"Open\" = \"Abrir\";");
  TPString services = dir("Services");
  int32_t count = 0;
  parseLProj("Open", services, &count, record);
  tree_.write("Services/Fr.lproj/ServicesMenu.strings", "\"Open\" = \"changed\";");
  parseLProj("Open", dir("Services/A.app"), &count, record);
  parseLProj("Open", dir("Services/B.app"), &count, record);
  parseLProj("Open", services, &count, record);
  // "Services.app" is beside "Services", not inside it.
  tree_.write("Services.app/Ru.lproj/ServicesMenu.strings", "\"Open\" = \"Otkryt\";");
  parseLProj("Open", dir("Services.app"), &count, record);
  parseLProj("Open", services, &count, record);
  parseLProj("Open", dir("Other"), &count, record);
  tree_.write("Services/Fr.lproj/ServicesMenu.strings", "\"Open\" = \"again\";");
  parseLProj("Open", services, &count, record);
  EXPECT_EQ(recorded, (Calls{{"Fr", "Ouvrir"},
                             {"De", "Offnen"},
                             {"It", "Aprire"},
                             {"Fr", "Ouvrir"},
                             {"Ru", "Otkryt"},
                             {"Fr", "changed"},
                             {"Es", "Abrir"},
                             {"Fr", "again"}}));
}

// The search's own listing of a directory serves the lookups in it: the
// language directories are those it names, in its order; another directory
// is listed afresh, and a reset forgets the listing.
TEST_F(LProjLookupTest, NotedListingServesItsDirectoryOnly) {
  tree_.write("Services/Fr.lproj/ServicesMenu.strings", "\"Open\" = \"Ouvrir\";");
  tree_.write("Services/De.lproj/ServicesMenu.strings", "\"Open\" = \"Offnen\";");
  tree_.write("Services/It.lproj/ServicesMenu.strings", "\"Open\" = \"Aprire\";");
  tree_.write("Other/Es.lproj/ServicesMenu.strings", "\"Open\" = \"Abrir\";");
  TPString services = dir("Services");
  std::optional<std::vector<TPDirectoryEntry>> listed =
      TPFileManager::defaultManager().directoryEntriesAtPath(services);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  // As if It.lproj had come after the listing.
  std::erase_if(*listed, [](const TPDirectoryEntry& entry) { return entry.name == TPString("It.lproj"); });
  noteDirectoryListing(services, *listed);
  int32_t count = 0;
  parseLProj("Open", services, &count, record);
  parseLProj("Open", dir("Other"), &count, record);
  EXPECT_EQ(recorded, (Calls{{"De", "Offnen"}, {"Fr", "Ouvrir"}, {"Es", "Abrir"}}));
  recorded.clear();
  resetMenuText();
  parseLProj("Open", services, &count, record);
  EXPECT_EQ(recorded, (Calls{{"De", "Offnen"}, {"Fr", "Ouvrir"}, {"It", "Aprire"}}));
}

TEST_F(LProjLookupTest, ResetForgetsKeptStrings) {
  TPString provider = numberedProvider(1, latinTranslations);
  int32_t count = 0;
  parseLProj(TPString("Open"), provider, &count, record);
  tree_.write("Numbered.app/L00.lproj/ServicesMenu.strings", "\"Open\" = \"changed\";");
  resetMenuText();
  parseLProj(TPString("Open"), provider, &count, record);
  EXPECT_EQ(recorded, (Calls{{"L00", "Open a"}, {"L00", "changed"}}));
}

}  // namespace
