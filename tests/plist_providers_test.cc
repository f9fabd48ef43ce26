// SPDX-License-Identifier: MIT
// Providers that describe their services in property lists, end to end:
// the search order, the property-list road and the translation of each
// service dictionary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cache_image_check.h"
#include "entries/service_entry.h"
#include "provider_fixtures.h"
#include "run_helper.h"

namespace {

// The home Library/Services directory, relative to the temporary tree.
const char* const services = "home/Library/Services";

// Wraps the given dictionaries in the top-level TPServices array of a provider property list.
std::string servicesPlist(const std::string& dictionaries) { return "{ TPServices = (" + dictionaries + "); }"; }

// A message service that isOk accepts when its provider can run.
std::string usableMessage(const std::string& name) {
  // It has one send type and a default menu item but no TPExecutable, so its usability depends
  // only on the provider.
  return "{ TPMessage = " + name +
         "; TPPortName = Port; TPSendTypes = (TPStringPboardType); TPMenuItem = { default = \"" + name + "\"; }; }";
}

// Nonfatal checks for exit status 0 and an empty stderr, so the cache is still checked against the
// format and decoded when they fail.
DecodedCache runAndDecode(const TempTree& tree, const std::vector<std::string>& arguments = {}) {
  RunResult run = runOfferscanBinary(tree, arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return decodedCache(tree);
}

TEST(PlistProviders, TheRoadOfOneServiceGivesTheExactDumpAndCache) {
  TempTree tree;
  tree.write(std::string(services) + "/Mail.app/Info.plist",
             "{\n  // one service\n  TPServices = (\n    {\n      TPMessage = mailSelection;\n"
             "      TPPortName = Mail;\n      TPSendTypes = (TPStringPboardType);\n"
             "      TPMenuItem = { default = \"Mail Selection\"; };\n    }\n  );\n}\n");
  RunResult dump = runOfferscanBinary(tree, {"-d"});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.err, "");
  // Each <n> is a string offset: "" sits at 0 and "mailSelection" at 1, so "Mail" is at 1 + 14 =
  // 15, "TPStringPboardType" at 20, the 33-byte ascii type name at 39, "Mail Selection" at 72 and
  // "default" at 87. The parenthesised (1) and (4) are list starts in the word table.
  EXPECT_EQ(dump.out,
            "Number of entries: 1\n"
            "Head count: 1, heads: 1\n"
            "\n"
            "Message #1: <1> mailSelection\n"
            "Port: <15> Mail\n"
            "Send Type(s): (1) <20> TPStringPboardType, <39> Tarn plain ascii pasteboard type\n"
            "Menu Item(s): (4) <87> default, <72> Mail Selection\n"
            "isHead: YES\n"
            "Next: 0\n"
            "Head: 0\n"
            "\n");
  // With -v the standard output matches the -d dump exactly.
  RunResult verbose = runOfferscanBinary(tree, {"-v"});
  EXPECT_EQ(verbose.out, dump.out);

  ImageBytes expected;
  expected.u32(3).u32(1).u32(48).u32(44).u32(95).u32(92).u32(9).u32(188).u32(1).u32(216).u32(0);
  expected.u32(1).u32(15).u32(0).u32(0).u32(0);  // message, port, path, userData, host
  expected.u16(1).u16(0).u16(4).u16(0);          // sendTypes, returnTypes, menuItems, keyEquivalents
  expected.u32(0);                               // timeout
  expected.u16(1).u16(0).u16(0).u16(flagFromPropertyList);
  expected.u32(0).u16(0).u16(0);  // provider; the encoded lists equal the plain ones
  // The seven strings take 1 + 14 + 5 + 19 + 33 + 15 + 8 = 95 bytes, which is the 95 in the
  // header.
  expected.strings({"", "mailSelection", "Mail", "TPStringPboardType", "Tarn plain ascii pasteboard type",
                    "Mail Selection", "default"});
  // A single zero byte that pads the strings to a four-byte boundary before the word table.
  expected.zeros(1);
  // Word 1 starts the send list (20, 39, 0) and word 4 starts the menu list, which pairs the
  // language "default" (87) with its title (72) before its terminating 0. These are the sendTypes
  // 1 and menuItems 4 written above.
  for (uint32_t word : {0u, 20u, 39u, 0u, 87u, 72u, 0u, 1u, 0u}) expected.u32(word);
  std::string cache = readValidCache(tree);
  EXPECT_EQ(std::vector<uint8_t>(cache.begin(), cache.end()), expected.bytes);
}

// Each case checks one kind of service and the flags that its keys set.
TEST(PlistProviders, EachKindAndItsFlags) {
  struct Case {
    const char* dictionary;
    uint16_t flags;
    const char* message;
  };
  // The spell checker keeps its name as the message even with TPFilter present, a filter keeps its
  // own name over TPMessage, and "yEs", "NO" and "no" are read regardless of letter case.
  const Case cases[] = {
      {"{ TPSpellChecker = Speller; TPLanguages = (English, French); TPExecutable = /bin/sh; TPFilter = no; }",
       flagSpellChecker | flagFromPropertyList, "Speller"},
      {"{ TPFilter = convert; TPMessage = no; TPPortName = Conv; TPSendTypes = (a); TPReturnTypes = (b); }",
       flagFilter | flagFromPropertyList, "convert"},
      {"{ TPPrintFilter = printer; TPExecutable = /bin/sh; TPMenuItem = { default = Print; }; "
       "TPDeviceDependent = yEs; }",
       flagPrintFilter | flagDeviceDependent | flagFromPropertyList, "printer"},
      {"{ TPMessage = go; TPPortName = P; TPReturnTypes = (x); TPMenuItem = { default = Go; }; "
       "TPActivateProvider = NO; TPDeactivateRequestor = no; }",
       flagNoActivate | flagNoDeactivate | flagFromPropertyList, "go"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write(std::string(services) + "/Kind.plist", servicesPlist(c.dictionary));
    DecodedCache cache = runAndDecode(tree);
    ASSERT_EQ(cache.entries.size(), 1u) << c.dictionary;
    EXPECT_EQ(cache.entries[0].flags, c.flags) << c.dictionary;
    EXPECT_EQ(cache.entries[0].message, c.message);
  }
}

// Key names match after spaces and tabs are removed and letter case is ignored, so "TP Message"
// and "tp\tPORT name " give the message and the port. The timeout " -42x" reads as -42.
TEST(PlistProviders, KeysAreNormalisedAndAlternativesGiveWay) {
  TempTree tree;
  tree.write(std::string(services) + "/Keys.plist",
             servicesPlist("{ \"TP Message\" = go; \"tp\tPORT name \" = P; TPSendTypes = (s); TPLanguages = (l); "
                           "TPUserData = data; TPDictionaryExtension = ext; TPTimeout = \" -42x\"; TPHost = here; "
                           "TPProviderName = Prov; \"TPMENUITEM\" = { default = Go; };"
                           "TPInputMechanism = TPUnixStdio; }"));
  DecodedCache cache = runAndDecode(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  const DecodedEntry& e = cache.entries[0];
  EXPECT_EQ(e.message, "go");
  EXPECT_EQ(e.port, "P");
  EXPECT_EQ(e.sendTypes, std::vector<std::string>{"s"});
  EXPECT_EQ(e.userData, "data");
  EXPECT_EQ(e.timeout, -42);
  EXPECT_EQ(e.host, "here");
  EXPECT_EQ(e.provider, "Prov");
  EXPECT_EQ(e.menuItems, (std::vector<std::pair<std::string, std::string>>{{"default", "Go"}}));
}

// Both keys normalise to TPMessage, and the one written later is the one kept.
TEST(PlistProviders, OfTwoKeysThatNormaliseAlikeTheLaterValueSurvives) {
  TempTree tree;
  tree.write(std::string(services) + "/Twice.plist",
             servicesPlist("{ TPMessage = first; \"TP Message\" = second; TPPortName = P; TPSendTypes = (s); "
                           "TPMenuItem = { default = M; }; }"));
  EXPECT_EQ(messages(runAndDecode(tree)), std::vector<std::string>{"second"});
}

TEST(PlistProviders, MalformedListValuesEndTheRunNamingTheProviderAndKeepTheOldCache) {
  struct Case {
    const char* dictionary;
    const char* message;
  };
  // Each message names the key in its normalised lowercase form.
  const Case cases[] = {
      {"{ TPMessage = m; TPSendTypes = { a = b; }; }",
       "Malformed services plist, tpsendtypes/tplanguages should be an array\n"},
      {"{ TPMessage = m; TPLanguages = English; }",
       "Malformed services plist, tpsendtypes/tplanguages should be an array\n"},
      {"{ TPMessage = m; TPReturnTypes = text; }", "Malformed services plist, tpreturntypes should be an array\n"},
      {"{ TPMessage = m; TPMenuItem = Title; }", "Malformed services plist, tpmenuitem should be a dictionary\n"},
      {"{ TPMessage = m; TPKeyEquivalent = (K); }",
       "Malformed services plist, tpkeyequivalent should be a dictionary\n"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    // The old cache is named ".cache_4_0" plus the real cache path's suffix from its last dot; the
    // later read of cachePath() expecting "OLD" relies on the two being the same file.
    tree.write("home/.plinth/services/.cache_4_0" + tree.cachePath().substr(tree.cachePath().rfind('.')), "OLD");
    const std::string provider = tree.write(std::string(services) + "/Bad.plist", servicesPlist(c.dictionary));
    RunResult run = runOfferscanBinary(tree, {});
    EXPECT_EQ(run.status, 1) << c.dictionary;
    // The failure names the provider on a second line, after the malformed-value message.
    EXPECT_EQ(run.err, c.message + ("offerscan: in " + provider + ".\n"));
    EXPECT_EQ(readFile(tree.cachePath()), "OLD");
    EXPECT_FALSE(fileExists(tree.lockPath())) << "the run removes its own lock";
  }
}

// The provider is named by its path as the search found it: a bundle by its
// directory, a file in a directory named on the command line by that
// directory's name and its own.
TEST(PlistProviders, TheLineAfterAMalformedValueNamesTheBundleOrTheFile) {
  const std::string bad = "{ TPMessage = m; TPMenuItem = Title; }";
  const std::string message = "Malformed services plist, tpmenuitem should be a dictionary\n";
  {
    TempTree tree;
    tree.write(std::string(services) + "/Bad.app/Info.plist", servicesPlist(bad));
    RunResult run = runOfferscanBinary(tree, {});
    EXPECT_EQ(run.status, 1);
    // A bundle is named by its .app directory, not by its Info.plist.
    EXPECT_EQ(run.err, message + "offerscan: in " + tree.home() + "/Library/Services/Bad.app.\n");
  }
  {
    TempTree tree;
    tree.write("extra/Bad.plist", servicesPlist(bad));
    RunResult run = runOfferscanBinary(tree, {tree.path() + "/extra"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message + "offerscan: in " + tree.path() + "/extra/Bad.plist.\n");
  }
}

// A dictionary given as TPReturnTypes contributes its values, "v1" and "v2", and not its keys.
TEST(PlistProviders, AReturnTypesDictionaryGivesItsValues) {
  TempTree tree;
  tree.write(std::string(services) + "/Dict.plist",
             servicesPlist("{ TPMessage = m; TPPortName = P; TPReturnTypes = { k1 = v1; k2 = v2; }; "
                           "TPMenuItem = { default = M; }; }"));
  DecodedCache cache = runAndDecode(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries[0].returnTypes, (std::vector<std::string>{"v1", "v2"}));
}

// Each of four malformed providers is skipped with its own line, and the run still exits with 0.
// Entries that come before a non-dictionary item or before a raising dictionary stay, and the
// entries after them in that file are lost.
TEST(PlistProviders, MalformedProvidersAreSkippedWithTheirMessage) {
  TempTree tree;
  std::string notArray = tree.write(std::string(services) + "/A.plist", "{ TPServices = \"one\"; }");
  std::string notDictionary = tree.write(std::string(services) + "/B.plist",
                                         servicesPlist(usableMessage("kept") + ", \"text\", " + usableMessage("lost")));
  std::string raising =
      tree.write(std::string(services) + "/C.plist",
                 servicesPlist(usableMessage("alsoKept") + ", { TPMessage = x; TPPortName = (not, a, string); }, " +
                               usableMessage("afterRaise")));
  std::string arrayTop = tree.write(std::string(services) + "/D.plist", "( { TPServices = (); } )");
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 0);
  // The lines appear in the order the files are searched, A through D.
  EXPECT_EQ(run.err,
            "Malformed services plist '" + notArray + "', the propertylist should be an array\n" +
                "Malformed services plist '" + notDictionary + "', each entry should be a dictionary\n" +
                "Skipping file " + raising +
                " due to exception: TPInvalidArgumentException: an array does not respond to a string message\n" +
                "Property list '" + arrayTop + "' should be a dictionary.\n");
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"kept", "alsoKept"}));
}

// User services come first, then ~/Library, the local root, the tarn root and then the directories
// on the command line. A directory named twice is read twice, -v is not taken as a directory, and
// names that begin with a dot are skipped.
TEST(PlistProviders, SearchOrderAndHiddenNames) {
  TempTree tree;
  tree.write("root/TarnLibrary/Services/T.plist", servicesPlist(usableMessage("tarn")));
  tree.write("root/LocalLibrary/Services/L.plist", servicesPlist(usableMessage("local")));
  tree.write("home/Library/Services/H.plist", servicesPlist(usableMessage("homeLibrary")));
  tree.write("home/.plinth/services/U.plist", servicesPlist(usableMessage("user")));
  tree.write("home/.plinth/services/.Hidden.service/Info.plist", servicesPlist(usableMessage("hidden")));
  tree.write("home/Library/Services/.hidden.plist", servicesPlist(usableMessage("hidden")));
  std::string extra = tree.write("extra/E.plist", servicesPlist(usableMessage("extra")));
  std::string extraDir = extra.substr(0, extra.rfind('/'));
  EXPECT_EQ(messages(runAndDecode(tree, {extraDir, "-v", extraDir})),
            (std::vector<std::string>{"user", "homeLibrary", "local", "tarn", "extra", "extra"}));
}

TEST(PlistProviders, ApplicationListFilesAreNotReadAsPropertyLists) {
  TempTree tree;
  std::string listed = tree.write("elsewhere/Listed.plist", servicesPlist(usableMessage("listed")));
  std::string bundle = tree.write("elsewhere/Tool.app/Info.plist", servicesPlist(usableMessage("bundle")));
  bundle = bundle.substr(0, bundle.rfind('/'));
  // A lone NUL between the names, and a last name without its NUL.
  tree.write(tree.appListPath().substr(tree.path().size() + 1), listed + '\0' + '\0' + bundle);
  EXPECT_EQ(messages(runAndDecode(tree)), std::vector<std::string>{"bundle"});

  // Once the same file is copied into Library/Services, its entry is added after the bundle's.
  tree.write(std::string(services) + "/Listed.plist", readFile(listed));
  EXPECT_EQ(messages(runAndDecode(tree)), (std::vector<std::string>{"bundle", "listed"}));
}

TEST(PlistProviders, TheBundleExecutableDecidesWhetherServicesWithoutPathAreUsable) {
  struct Case {
    const char* name;
    std::string contents;
    mode_t mode;
    bool usable;
  };
  // A script with #! or an ELF file with a .text section, when executable, makes the services
  // usable. A mode without execute permission, a one-byte file, plain text, or a bare ELF header
  // does not.
  const Case cases[] = {
      {"script", "#!/bin/sh\nexit 0\n", 0755, true},
      {"elf", elfWithSections(), 0755, true},
      {"notExecutable", "#!/bin/sh\n", 0644, false},
      {"oneByte", "#", 0755, false},
      {"neitherScriptNorObject", "plain text\n", 0755, false},
      {"elfWithoutText",
       std::string("\x7f"
                   "ELF",
                   4),
       0755, false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    std::string bundle = std::string(services) + "/Tool.app";
    tree.write(bundle + "/Info.plist", servicesPlist(usableMessage(c.name)));
    tree.write(bundle + "/Tool", c.contents, c.mode);
    EXPECT_EQ(runAndDecode(tree).entries.size(), c.usable ? 1u : 0u) << c.name;
  }
  // This bundle has an Info.plist and no other file.
  TempTree missing;  // no executable at all: the provider counts as runnable
  missing.write(std::string(services) + "/Tool.app/Info.plist", servicesPlist(usableMessage("missing")));
  EXPECT_EQ(runAndDecode(missing).entries.size(), 1u);
}

// A relative TPExecutable is joined to the bundle directory, and when only helper.exe exists, that
// path is the one stored. An absolute path is kept as written, and a service whose executable is
// missing is dropped.
TEST(PlistProviders, ExecutablePathsAreJoinedAndJudged) {
  TempTree tree;
  std::string bundle = std::string(services) + "/Tools.app";
  tree.write(bundle + "/Info.plist",
             servicesPlist("{ TPMessage = rel; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = R; }; "
                           "TPExecutable = bin/helper; },"
                           "{ TPMessage = abs; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = A; }; "
                           "TPExecutable = /bin/sh; },"
                           "{ TPMessage = broken; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = B; }; "
                           "TPExecutable = bin/missing; }"));
  std::string helper = tree.write(bundle + "/bin/helper.exe", "#!/bin/sh\n", 0755);
  DecodedCache cache = runAndDecode(tree);
  ASSERT_EQ(messages(cache), (std::vector<std::string>{"rel", "abs"}));
  EXPECT_EQ(cache.entries[0].path, helper);  // only the ".exe" form exists
  EXPECT_EQ(cache.entries[1].path, "/bin/sh");
}

// TRAsciiPboardType becomes the tarn ascii name and also brings in TPStringPboardType; each TP or
// TR colour and filename type brings in its partner. The repeated type and the empty string appear
// only once or not at all. XAsciiPboardType passes through unchanged.
TEST(PlistProviders, TypesAreConvertedAndExpandedWithTheirPartners) {
  TempTree tree;
  tree.write(std::string(services) + "/Types.plist",
             servicesPlist("{ TPMessage = m; TPPortName = P; TPMenuItem = { default = M; }; "
                           "TPSendTypes = (TRAsciiPboardType, \"TPColor pasteboard type\", "
                           "\"TRFilenamePboardType.rtf\", TRAsciiPboardType, \"\"); "
                           "TPReturnTypes = (\"TRFileContentsPboardType:rtf\", XAsciiPboardType); }"));
  DecodedCache cache = runAndDecode(tree);
  ASSERT_EQ(cache.entries.size(), 1u);
  // Sorted by string offset: the order in which the names entered the table.
  EXPECT_EQ(cache.entries[0].sendTypes,
            (std::vector<std::string>{"Tarn plain ascii pasteboard type", "TPStringPboardType",
                                      "TPColor pasteboard type", "TRColor pasteboard type",
                                      "TRTypedFilenamePboardType:rtf", "TPTypedFilenamesPboardType:rtf"}));
  EXPECT_EQ(cache.entries[0].returnTypes,
            (std::vector<std::string>{"TRTypedFileContentsPboardType:rtf", "XAsciiPboardType"}));
}

// a and c have the same send types once order and repeats are ignored, so they form one group and
// b forms another. a's next entry is 3, meaning c, and the head values 0 and 1 of c and b match
// their group's position in heads.
TEST(PlistProviders, EntriesWithTheSameTypesFormOneGroup) {
  TempTree tree;
  tree.write(
      std::string(services) + "/Groups.plist",
      servicesPlist("{ TPMessage = a; TPPortName = P; TPSendTypes = (x, y); TPMenuItem = { default = A; }; },"
                    "{ TPMessage = b; TPPortName = P; TPSendTypes = (z); TPMenuItem = { default = B; }; },"
                    "{ TPMessage = c; TPPortName = P; TPSendTypes = (y, x, y); TPMenuItem = { default = C; }; }"));
  DecodedCache cache = runAndDecode(tree);
  ASSERT_EQ(cache.entries.size(), 3u);
  EXPECT_EQ(cache.heads, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(cache.entries[0].next, 3);
  EXPECT_FALSE(cache.entries[2].isHead);
  EXPECT_EQ(cache.entries[2].head, 0);
  EXPECT_EQ(cache.entries[1].head, 1);
}

}  // namespace

namespace {

// The entry before the raising dictionary, "first", stays, and Good.app, the next name in the
// list, is still read.
TEST(PlistProviders, AnApplicationListProviderThatRaisesIsSkippedAndTheListGoesOn) {
  TempTree tree;
  std::string bad =
      tree.write("apps/Bad.app/Info.plist", servicesPlist(usableMessage("first") + ", { TPMessage = (an, array); }"));
  std::string good = tree.write("apps/Good.app/Info.plist", servicesPlist(usableMessage("second")));
  bad = bad.substr(0, bad.rfind('/'));
  good = good.substr(0, good.rfind('/'));
  tree.write(tree.appListPath().substr(tree.path().size() + 1), bad + '\0' + good + '\0');
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "Skipping file " + bad +
                " due to exception: TPInvalidArgumentException: an array does not respond to a string message\n");
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
