// SPDX-License-Identifier: MIT
#include "platform/tp_path_anchor.h"
#include "platform/tp_anchored_calls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/tp_file_manager.h"
#include "platform/tp_regular_file.h"
#include "run_helper.h"

namespace {

// What each call answers for one path: success or the error, and the kind
// of file found.
struct Answers {
  int open, stat, lstat, access, executable;
  mode_t statType, lstatType;
  bool operator==(const Answers&) const = default;
};

int outcome(int result) { return result >= 0 ? 0 : errno; }

Answers answersFor(const std::string& path) {
  Answers a{};
  int fd = TPAnchoredOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  a.open = outcome(fd);
  if (fd >= 0) ::close(fd);
  struct stat info;
  a.stat = outcome(TPAnchoredStat(path.c_str(), &info, true));
  a.statType = a.stat == 0 ? info.st_mode & S_IFMT : 0;
  a.lstat = outcome(TPAnchoredStat(path.c_str(), &info, false));
  a.lstatType = a.lstat == 0 ? info.st_mode & S_IFMT : 0;
  a.access = outcome(TPAnchoredAccess(path.c_str(), R_OK));
  a.executable = outcome(TPAnchoredAccess(path.c_str(), X_OK));
  return a;
}

// A search directory reached through a link, with a bundle, a file, a
// dangling link, a link to a directory, and a neighbour whose name begins
// with the directory's.
struct AnchorTree {
  TempTree tree;
  std::string real, linked, neighbour;
  AnchorTree() {
    real = tree.mkdir("real/Services");
    tree.write("real/Services/Mail.app/Info.plist", "{}");
    tree.write("real/Services/Mail.app/Mail", "#!/bin/sh\n", 0755);
    tree.write("real/Services/Plain", "Message: m\n");
    tree.write("real/Services2/Other", "x");
    neighbour = tree.path() + "/real/Services2";
    EXPECT_EQ(::symlink("nowhere", (real + "/Dangling").c_str()), 0);
    EXPECT_EQ(::symlink("Mail.app", (real + "/Alias.app").c_str()), 0);
    linked = tree.path() + "/Services";
    EXPECT_EQ(::symlink("real/Services", linked.c_str()), 0);
  }
  std::vector<std::string> paths(const std::string& directory) const {
    return {directory,
            directory + "/",
            directory + "/Mail.app",
            directory + "/Mail.app/",
            directory + "/Mail.app/Info.plist",
            directory + "/Mail.app/Mail",
            directory + "/Mail.app/Missing",
            directory + "/Mail.app/../Plain",
            directory + "/Mail.app//Mail",
            directory + "/Plain",
            directory + "/Plain/x",
            directory + "/Dangling",
            directory + "/Alias.app",
            directory + "/Alias.app/Info.plist",
            neighbour + "/Other",
            neighbour};
  }
};

TEST(TPPathAnchor, LookupsBelowAnAnchorAnswerAsWholePathsDo) {
  AnchorTree t;
  for (const std::string& directory : {t.real, t.linked}) {
    std::vector<Answers> whole;
    for (const std::string& path : t.paths(directory)) whole.push_back(answersFor(path));
    TPResetPathAnchors();
    {
      TPPathAnchor anchor(directory);
      std::vector<std::string> paths = t.paths(directory);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(answersFor(paths[i]), whole[i]) << paths[i];
      }
      // The neighbour is never looked up from the anchor.
      EXPECT_EQ(TPAnchoredLookupCount(), (paths.size() - 2) * 5 - 2) << directory;
      std::optional<std::vector<TPString>> listed =
          TPFileManager::defaultManager().directoryContentsAtPath(TPString::stringWithCString(directory));
      ASSERT_TRUE(listed);
      EXPECT_EQ(*listed, (std::vector<TPString>{"Alias.app", "Dangling", "Mail.app", "Plain"}));
      // The listing's own kinds: links are left for the caller to examine.
      std::optional<std::vector<TPDirectoryEntry>> entries =
          TPFileManager::defaultManager().directoryEntriesAtPath(TPString::stringWithCString(directory));
      ASSERT_TRUE(entries);
      ASSERT_EQ(entries->size(), 4u);
      const std::optional<TPFileType> kinds[] = {std::nullopt, std::nullopt, TPFileType::directory,
                                                 TPFileType::regular};
      for (std::size_t i = 0; i < entries->size(); ++i) {
        EXPECT_EQ((*entries)[i].name, (*listed)[i]);
        EXPECT_EQ((*entries)[i].listedType, kinds[i]) << (*listed)[i].cString();
      }
      EXPECT_TRUE(TPRegularFile::openAtPath(TPString::stringWithCString(directory + "/Mail.app/Info.plist")));
      EXPECT_FALSE(TPRegularFile::openAtPath(TPString::stringWithCString(directory + "/Mail.app")));
    }
    // Gone with its object: lookups are whole again.
    uint64_t before = TPAnchoredLookupCount();
    answersFor(directory + "/Plain");
    EXPECT_EQ(TPAnchoredLookupCount(), before);
  }
  TPResetPathAnchors();
}

TEST(TPPathAnchor, InnermostAnchorWinsAndEachLeavesInAnyOrder) {
  AnchorTree t;
  TPResetPathAnchors();
  std::optional<TPPathAnchor> outer(std::in_place, t.real);
  std::optional<TPPathAnchor> inner(std::in_place, t.real + "/Mail.app/");
  Answers mail = answersFor(t.real + "/Mail.app/Mail");
  EXPECT_EQ(mail.stat, 0);
  EXPECT_EQ(mail.statType, static_cast<mode_t>(S_IFREG));
  outer.reset();  // the outer one goes first: the inner one still answers
  EXPECT_EQ(answersFor(t.real + "/Mail.app/Mail"), mail);
  EXPECT_EQ(answersFor(t.real + "/Plain").stat, 0);
  inner.reset();
  // A directory that cannot be opened anchors nothing.
  uint64_t before = TPAnchoredLookupCount();
  {
    TPPathAnchor missing(t.real + "/Missing");
    EXPECT_EQ(answersFor(t.real + "/Missing/x").stat, ENOENT);
  }
  EXPECT_EQ(TPAnchoredLookupCount(), before);
  // Reset while an anchor lives: its later end is harmless.
  {
    TPPathAnchor anchor(t.real);
    TPResetPathAnchors();
    EXPECT_EQ(answersFor(t.real + "/Plain").stat, 0);
    EXPECT_EQ(TPAnchoredLookupCount(), 0u);
  }
}

TEST(TPPathAnchor, ListingsOfManyReadsComeWholeAndSorted) {
  // Far more names than one read of the directory returns.
  TempTree tree;
  const std::string directory = tree.mkdir("many");
  std::vector<TPString> expected;
  for (int i = 2999; i >= 0; --i) {
    std::string name = "provider-with-a-long-name-" + std::to_string(i);
    tree.write("many/" + name, "");
    expected.push_back(TPString::stringWithCString(name));
  }
  std::sort(expected.begin(), expected.end(),
            [](const TPString& a, const TPString& b) { return a.cString() < b.cString(); });
  TPResetPathAnchors();
  for (bool anchored : {false, true}) {
    std::optional<TPPathAnchor> anchor;
    if (anchored) anchor.emplace(tree.path());
    std::optional<std::vector<TPString>> listed =
        TPFileManager::defaultManager().directoryContentsAtPath(TPString::stringWithCString(directory));
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, expected) << (anchored ? "anchored" : "whole");
  }
  EXPECT_GT(TPAnchoredLookupCount(), 0u);
  EXPECT_FALSE(TPFileManager::defaultManager().directoryContentsAtPath(
      TPString::stringWithCString(directory + "/provider-with-a-long-name-1")));
  TPResetPathAnchors();
}

TEST(TPPathAnchor, ListingsSortByByteValueWithinAndPastEightBytes) {
  // Listed as the order they must come back in: a name before the names it
  // starts, bytes above 0x7F after ASCII, ties within eight bytes settled
  // after them.
  const std::vector<std::string> names = {"A",         "Z",         "a",        "ab",      "abcdefgh",
                                          "abcdefgh0", "abcdefgh1", "abcdefgi", "~",       "\xc3\xa9t\xc3\xa9",
                                          "\xff"};
  TempTree tree;
  const std::string directory = tree.mkdir("few");
  for (auto name = names.rbegin(); name != names.rend(); ++name) tree.write("few/" + *name, "");
  std::vector<TPString> expected;
  for (const std::string& name : names) expected.push_back(TPString::stringWithCString(name));
  std::optional<std::vector<TPString>> listed =
      TPFileManager::defaultManager().directoryContentsAtPath(TPString::stringWithCString(directory));
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, expected);
}

}  // namespace
