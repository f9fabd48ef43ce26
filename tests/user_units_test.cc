// SPDX-License-Identifier: MIT
// The user units watch what a run reads: the paths the path unit names,
// read with the HOME and TARN_ROOT of a test tree, are the application list
// and the standard directories the program walks, and the run's own
// services directory is not among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "provider_fixtures.h"
#include "run_helper.h"

namespace {

std::vector<std::string> watchedPaths() {
  std::ifstream unit(std::string(OFFERSCAN_USER_UNIT_DIR) + "/offerscan.path");
  EXPECT_TRUE(unit.good());
  std::vector<std::string> paths;
  const std::string key = "PathChanged=";
  for (std::string line; std::getline(unit, line);) {
    if (line.starts_with(key)) paths.push_back(line.substr(key.size()));
  }
  return paths;
}

// A unit path as the tree's run reads it: %h is HOME, "/" is TARN_ROOT.
std::string inTree(const TempTree& tree, const std::string& path) {
  if (path.starts_with("%h/")) return tree.home() + path.substr(2);
  EXPECT_TRUE(path.starts_with("/")) << path;
  return tree.root() + path;
}

TEST(UserUnits, WatchTheApplicationListAndEveryStandardDirectoryButTheRunsOwn) {
  TempTree tree;
  std::vector<std::string> watched = watchedPaths();
  ASSERT_EQ(watched.size(), 4u) << "the application list and three directories";
  std::vector<std::string> expected;
  int index = 0;
  for (const std::string& path : watched) {
    std::string local = inTree(tree, path).substr(tree.path().size() + 1);
    if (path.find("/.applist") != std::string::npos) {
      // The list names a provider that lies in no search directory.
      addBundleProvider(tree, "elsewhere", index);
      tree.write(local, tree.path() + "/elsewhere/Provider" + std::to_string(index) + ".app" + std::string(1, '\0'));
    } else {
      addBundleProvider(tree, local, index);
    }
    expected.push_back("service" + std::to_string(index++));
  }
  // Read by the run, but where it writes: watching it would start a run per run.
  EXPECT_EQ(std::ranges::count_if(watched, [](const std::string& path) { return path.ends_with("/services"); }), 0);
  addBundleProvider(tree, "home/.plinth/services", index);
  expected.push_back("service" + std::to_string(index));

  RunResult run = runOfferscanBinary(tree, {});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> found = messages(decodedCache(tree));
  std::ranges::sort(found);
  std::ranges::sort(expected);
  EXPECT_EQ(found, expected);
}

}  // namespace
