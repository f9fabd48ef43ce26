// SPDX-License-Identifier: MIT
// Inputs of a size no provider has: huge (sparse) files in every place the
// run reads one, property lists made to cost memory, and a memory limit
// that a provider exhausts. The provider (or the one file) is skipped with
// a message naming it, the run ends with status 0, installs a valid cache
// of the other providers and leaves no lock, so the next run is not refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tp_regular_file.h"
#include "provider_fixtures.h"
#include "run_helper.h"
#include "sparse_file.h"
#include "under_sanitizer.h"

namespace {

using namespace std::string_literals;

// A memory limit for the run, in KiB: the 20 MB lists must parse below it.
constexpr int memoryLimitKiB = 190000;
constexpr unsigned timeLimit = 120;

std::string tooLarge(const std::string& provider, const std::string& file) {
  return "Skipping file " + provider + " due to exception: TPFileTooLargeException: " + file +
         " is larger than 67108864 bytes\n";
}

std::string servicesPlist(const std::string& name, const std::string& extra = "") {
  return "{ TPServices = ({ TPMessage = " + name + "; TPPortName = P; TPSendTypes = (s); " + extra + "}); }";
}

RunOptions bounded() {
  RunOptions options;
  options.timeLimitSeconds = timeLimit;
  return options;
}

// Runs offerscan with arguments under a memory limit, as "ulimit -v" in a
// subshell sets it.
RunResult runWithMemoryLimit(const TempTree& tree, const std::vector<std::string>& arguments) {
  RunOptions options = bounded();
  options.program = "/bin/sh";
  std::vector<std::string> shell = {"-c", "ulimit -v " + std::to_string(memoryLimitKiB) + " && exec \"$0\" \"$@\"",
                                    OFFERSCAN_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return runOfferscanBinary(tree, shell, options);
}

// A property list of count copies of element in its TPServices array.
std::string writeRepeatedList(const std::string& path, const std::string& element, std::size_t count) {
  std::string text = "{ TPServices = (";
  text.reserve(text.size() + count * (element.size() + 1) + 8);
  for (std::size_t i = 0; i < count; ++i) {
    text += element;
    text += i + 1 < count ? "," : "); }\n";
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(LargeInputs, HugeFilesOfEveryKindAreSkippedWithAMessage) {
  TempTree tree;
  const std::string services = tree.mkdir("home/Library/Services");
  addBundleProvider(tree, "home/Library/Services", 0);
  const uint64_t huge = kEightTebibytes;
  // Each begins as a provider of its kind would.
  writeSparseFile(services + "/Huge", "Message: huge\nPort: P\nSend Type: s\n", huge);
  writeSparseFile(services + "/Brace.plist", "{ TPServices = (", huge);
  writeSparseFile(services + "/Tool",
                  std::string("\x7f"
                              "ELF\x02\x01\x01",
                              7),
                  huge);
  writeSparseFile(services + "/Big.app/Info.plist", "{", huge);
  writeSparseFile(services + "/Text.service/services", "Message: text\n", huge);
  // A bundle whose French strings file is huge keeps its service and its
  // other translations.
  tree.write("home/Library/Services/Translated.app/Info.plist",
             servicesPlist("translated", "TPMenuItem = { English = Open; }; "));
  writeSparseFile(services + "/Translated.app/French.lproj/ServicesMenu.strings", "\"Open\" = \"", huge);
  tree.write("home/Library/Services/Translated.app/German.lproj/ServicesMenu.strings", "\"Open\" = \"Auf\";");
  // A huge executable is judged by its headers: it is runnable.
  tree.write("home/Library/Services/Exec.app/Info.plist",
             servicesPlist("exec", "TPExecutable = Exec; TPMenuItem = { default = Run; }; "));
  writeSparseFile(services + "/Exec.app/Exec", elfWithSections(), huge);
  ::chmod((services + "/Exec.app/Exec").c_str(), 0755);
  tree.mkdir("home/.plinth/services");
  writeSparseFile(tree.appListPath(), "/x\0"s, huge);

  const std::string expectedErrors = tooLarge(tree.appListPath(), tree.appListPath()) +
                                     tooLarge(services + "/Big.app", services + "/Big.app/Info.plist") +
                                     tooLarge(services + "/Brace.plist", services + "/Brace.plist") +
                                     tooLarge(services + "/Huge", services + "/Huge") +
                                     tooLarge(services + "/Text.service", services + "/Text.service/services") +
                                     tooLarge(services + "/Tool", services + "/Tool") +
                                     tooLarge(services + "/Translated.app/French.lproj/ServicesMenu.strings",
                                              services + "/Translated.app/French.lproj/ServicesMenu.strings");
  for (int run = 0; run < 2; ++run) {  // the second is not refused by a lock the first left
    SCOPED_TRACE(run);
    RunResult result = runOfferscanBinary(tree, {"-v"}, bounded());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expectedErrors);
    EXPECT_FALSE(fileExists(tree.lockPath()));
    DecodedCache cache = decodedCache(tree);
    EXPECT_EQ(messages(cache), (std::vector<std::string>{"exec", "service0", "translated"}));
    if (cache.entries.size() == 3) {
      EXPECT_EQ(cache.entries[0].path, services + "/Exec.app/Exec");
      EXPECT_EQ(cache.entries[2].menuItems,
                (std::vector<std::pair<std::string, std::string>>{{"english", "Open"}, {"German", "Auf"}}));
    }
  }

  RunResult debug = runOfferscanBinary(tree, {"-d"}, bounded());
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.err, expectedErrors);

  // The inspector's explanation walks the same search.
  RunResult explained = runInspectBinary(tree, {"--explain"});
  EXPECT_EQ(explained.status, 0) << explained.err;
  EXPECT_NE(explained.out.find(services + "/Tool: skipped: TPFileTooLargeException: " + services +
                               "/Tool is larger than 67108864 bytes\n"),
            std::string::npos)
      << explained.out;
  EXPECT_NE(explained.out.find("3 services accepted"), std::string::npos) << explained.out;
}

TEST(LargeInputs, AHugeProviderInTheApplicationListIsSkipped) {
  TempTree tree;
  addBundleProvider(tree, "listed", 1);
  writeSparseFile(tree.path() + "/listed/Huge.app/Info.plist", "{", kEightTebibytes);
  tree.mkdir("home/.plinth/services");
  tree.write(tree.appListPath().substr(tree.path().size() + 1),
             tree.path() + "/listed/Huge.app" + '\0' + tree.path() + "/listed/Provider1.app" + '\0');
  RunResult result = runOfferscanBinary(tree, {}, bounded());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, tooLarge(tree.path() + "/listed/Huge.app", tree.path() + "/listed/Huge.app/Info.plist"));
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"service1"}));
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

// What one provider reads counts as a whole: two strings files of just over
// half the limit in one bundle skip it with a message, while one such file
// in two bundles, or linked (hard and symbolic) from three languages of one
// bundle, is read once for each and translates.
TEST(LargeInputs, AProviderWhoseFilesTogetherPassTheLimitIsSkipped) {
  TempTree tree;
  const std::string services = tree.mkdir("home/Library/Services");
  const uint64_t overHalf = TPFileSizeLimit / 2 + 1;
  // A translation, then a comment over holes to the end.
  auto writeStrings = [&](const std::string& path, const std::string& translation) {
    tree.mkdir(path.substr(tree.path().size() + 1, path.rfind('/') - tree.path().size() - 1));
    writeSparseFile(path, {{0, "\"Open\" = \"" + translation + "\"; /*"}, {overHalf - 2, "*/"}}, overHalf);
  };
  for (const char* name : {"Linked", "Other", "Two"}) {
    tree.write("home/Library/Services/"s + name + ".app/Info.plist",
               servicesPlist(name, "TPMenuItem = { English = Open; }; "));
  }
  const std::string french = services + "/Linked.app/French.lproj/ServicesMenu.strings";
  writeStrings(french, "Ouvrir");
  tree.mkdir("home/Library/Services/Linked.app/German.lproj");
  tree.mkdir("home/Library/Services/Linked.app/Italian.lproj");
  tree.mkdir("home/Library/Services/Other.app/French.lproj");
  tree.mkdir("home/Library/Services/Two.app/French.lproj");
  ASSERT_EQ(::link(french.c_str(), (services + "/Linked.app/German.lproj/ServicesMenu.strings").c_str()), 0);
  ASSERT_EQ(::symlink("../French.lproj/ServicesMenu.strings",
                      (services + "/Linked.app/Italian.lproj/ServicesMenu.strings").c_str()),
            0);
  ASSERT_EQ(::link(french.c_str(), (services + "/Other.app/French.lproj/ServicesMenu.strings").c_str()), 0);
  ASSERT_EQ(::link(french.c_str(), (services + "/Two.app/French.lproj/ServicesMenu.strings").c_str()), 0);
  const std::string german = services + "/Two.app/German.lproj/ServicesMenu.strings";
  writeStrings(german, "Auf");
  // Named in the application list too: each reading has its own budget.
  tree.mkdir("home/.plinth/services");
  tree.write(tree.appListPath().substr(tree.path().size() + 1), services + "/Two.app" + '\0');

  RunResult result = runOfferscanBinary(tree, {}, bounded());
  EXPECT_EQ(result.status, 0);
  const std::string skipped = "Skipping file " + services +
                              "/Two.app due to exception: TPFileTooLargeException: " + german +
                              " takes the files read for one provider past 67108864 bytes\n";
  EXPECT_EQ(result.err, skipped + skipped);
  EXPECT_FALSE(fileExists(tree.lockPath()));
  DecodedCache cache = decodedCache(tree);
  ASSERT_EQ(messages(cache), (std::vector<std::string>{"Linked", "Other"}));
  using Items = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(cache.entries[0].menuItems,
            (Items{{"english", "Open"}, {"French", "Ouvrir"}, {"German", "Ouvrir"}, {"Italian", "Ouvrir"}}));
  EXPECT_EQ(cache.entries[1].menuItems, (Items{{"english", "Open"}, {"French", "Ouvrir"}}));
}

// The two lists of the report: ten million one-letter strings (20 MB) and
// five million empty arrays (15 MB). Each parses within the limit.
TEST(LargeInputs, PropertyListsParseWithinTenTimesTheirSize) {
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory exceeds any useful limit";
  TempTree tree;
  addBundleProviders(tree, 0, 1);
  const std::string strings = writeRepeatedList(tree.mkdir("strings") + "/Strings.plist", "a", 10000000);
  const std::string arrays = writeRepeatedList(tree.mkdir("arrays") + "/Arrays.plist", "()", 5000000);
  for (const std::string& list : {strings, arrays}) {
    SCOPED_TRACE(list);
    RunResult result = runWithMemoryLimit(tree, {list.substr(0, list.rfind('/'))});
    EXPECT_EQ(result.status, 0);
    // Parsed to the end: the array was read, and its first element is no dictionary.
    EXPECT_EQ(result.err, "Malformed services plist '" + list + "', each entry should be a dictionary\n");
    EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"service0"}));
    EXPECT_FALSE(fileExists(tree.lockPath()));
  }
}

// Memory that runs out while one provider is read skips that provider
// only, in a search directory as in the application list.
TEST(LargeInputs, RunningOutOfMemoryInAProviderSkipsIt) {
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory exceeds any useful limit";
  TempTree tree;
  addBundleProviders(tree, 0, 2);
  // Thirty million strings: their values alone need more than the limit.
  const std::string big = writeRepeatedList(tree.mkdir("big") + "/Big.plist", "a", 30000000);
  tree.mkdir("listed/Big.app");
  ASSERT_EQ(::symlink(big.c_str(), (tree.path() + "/listed/Big.app/Info.plist").c_str()), 0);
  addBundleProvider(tree, "listed", 9);
  tree.mkdir("home/.plinth/services");
  tree.write(tree.appListPath().substr(tree.path().size() + 1),
             tree.path() + "/listed/Big.app" + '\0' + tree.path() + "/listed/Provider9.app" + '\0');

  RunResult result = runWithMemoryLimit(tree, {"-v", tree.path() + "/big"});
  EXPECT_EQ(result.status, 0);
  const std::string outOfMemory = " due to exception: std::bad_alloc: out of memory\n";
  EXPECT_EQ(result.err,
            "Skipping file " + tree.path() + "/listed/Big.app" + outOfMemory + "Skipping file " + big + outOfMemory);
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"service9", "service0", "service1"}));
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

}  // namespace
