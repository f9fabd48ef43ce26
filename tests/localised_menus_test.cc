// SPDX-License-Identifier: MIT
// Menu titles and key equivalents with their translations from a provider's
// "lproj" directories, end to end.
#include <gtest/gtest.h>

#include "provider_fixtures.h"
#include "run_helper.h"
#include "strings_file_bytes.h"

namespace {

using Titles = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::pair<std::string, uint32_t>>;

// Each test gets a fresh temporary tree with one provider bundle and its ".lproj" string files; a
// test then calls writeServices to add the Info.plist that names the service.
class LocalisedMenus : public testing::Test {
 protected:
  // The string files use different encodings so that one run exercises all of them: French through
  // utf16File, German as plain bytes with one non-ASCII byte, and Greek through utf8File with a
  // character outside Latin-1.
  void SetUp() override {
    bundle = "home/Library/Services/Open.app";
    // Besides the title, this file maps the key "F" to "R", which the first test expects to see as
    // the French key equivalent.
    tree.write(bundle + "/French.lproj/ServicesMenu.strings",
               utf16File(u"/* French */\n\"Ouvrir\" = \"Ouvrir (fr)\";\n\"F\" = \"R\";\n"));
    tree.write(bundle + "/German.lproj/ServicesMenu.strings",
               "\"Ouvrir\" = \"\xD6"
               "ffnen\";\n");
    tree.write(bundle + "/Greek.lproj/ServicesMenu.strings", utf8File("\"Ouvrir\" = \"\xCE\xA9mega\";\n"));
    // The upper-case ".LPROJ" suffix keeps this directory out of every expected list, so only
    // lower-case ".lproj" directories count.
    tree.write(bundle + "/Notes.LPROJ/ServicesMenu.strings", "\"Ouvrir\" = \"never\";\n");
    // The value is missing here, and no test expects a "Broken" entry.
    tree.write(bundle + "/Broken.lproj/ServicesMenu.strings", "\"Ouvrir\" = ;\n");
    // This file has no "Ouvrir" key, so it adds no translation.
    tree.write(bundle + "/Empty.lproj/ServicesMenu.strings", "\"Other\" = \"x\";\n");
  }

  // The service always has message "open", port "Open" and send type "s"; extra is placed inside
  // the same service dictionary, which is where callers put TPMenuItem and TPKeyEquivalent.
  void writeServices(const std::string& extra) {
    tree.write(bundle + "/Info.plist",
               "{ TPServices = ({ TPMessage = open; TPPortName = Open; TPSendTypes = (s); " + extra + " }); }");
  }

  TempTree tree;
  std::string bundle;
};

// The plist's own languages come first with lower-cased names, then the ".lproj" translations
// under their directory names.
TEST_F(LocalisedMenus, TranslationsJoinThePlainAndEncodedLists) {
  writeServices("TPMenuItem = { default = Open; French = Ouvrir; }; TPKeyEquivalent = { default = O; French = F; };");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  DecodedCache cache = decodedCache(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  const DecodedEntry& e = cache.entries[0];
  const Titles plain = {{"default", "Open"},
                        {"french", "Ouvrir"},
                        {"French", "Ouvrir (fr)"},
                        {"German",
                         "\xD6"
                         "ffnen"}};
  // Greek is missing from the plain list because its title cannot be written in Latin-1.
  EXPECT_EQ(e.menuItems, plain);
  Titles encoded = plain;
  encoded.emplace_back("Greek", "\\u03a9mega");
  EXPECT_EQ(e.encodedMenuItems, encoded);
  EXPECT_EQ(e.keyEquivalents, (Keys{{"default", 'O'}, {"french", 'F'}, {"French", 'R'}}));
  // The encoded key list stays empty because every key fits the plain list; the message is printed
  // when this fails.
  EXPECT_TRUE(e.encodedKeyEquivalents.empty()) << "equal to the plain list";

  // A dry run with "-d" prints the encoded menu list but no encoded key section, since that list
  // is empty.
  RunResult dump = runOfferscanBinary(tree, {"-d"});
  EXPECT_NE(dump.out.find("\nEncoded Menu Entries(s): ("), std::string::npos);
  EXPECT_EQ(dump.out.find("Encoded Key Equivalents(s)"), std::string::npos);
}

// The plist escapes "\U03A3" and "\U03B1" give characters outside Latin-1 for both the title and
// the key.
TEST_F(LocalisedMenus, DefaultTitleOutsideLatin1GetsItsLossyFormOnlyWithAMessage) {
  writeServices("TPMenuItem = { default = \"\\U03A3um\"; }; TPKeyEquivalent = { default = \"\\U03B1b\"; };");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  DecodedCache cache = decodedCache(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  // The plain list keeps the default title in a lossy form, with "?" in place of the character it
  // cannot hold.
  EXPECT_EQ(cache.entries[0].menuItems, (Titles{{"default", "?um"}}));
  EXPECT_EQ(cache.entries[0].encodedMenuItems, (Titles{{"default", "\\u03a3um"}}));
  // A key equivalent has no lossy form: the plain key list is empty, and the encoded list holds
  // the code 0x03B1 of the first character only.
  EXPECT_TRUE(cache.entries[0].keyEquivalents.empty());
  EXPECT_EQ(cache.entries[0].encodedKeyEquivalents, (Keys{{"default", 0x03B1}}));
}

TEST_F(LocalisedMenus, LanguageNamesAreStrippedButOnlyTheirLowerCaseIsTestedForDefault) {
  // "Def ault" is stored as "default" but is no default: its lookup finds
  // nothing for "Fermer". A 128-character language keeps its blanks.
  std::string longLanguage(120, 'L');
  // 120 letters plus the 8 characters of " Blanks!" make exactly 128.
  longLanguage += " Blanks!";
  writeServices("TPMenuItem = { Default = Open; \"Def ault\" = Fermer; \"" + longLanguage + "\" = Long; };");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  DecodedCache cache = decodedCache(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  // Both "default" entries are kept in plist order; only the first is treated as the default.
  EXPECT_EQ(cache.entries[0].menuItems, (Titles{{"default", "Open"}, {"default", "Fermer"}, {longLanguage, "Long"}}));
}

}  // namespace
