// SPDX-License-Identifier: MIT
// Random provider trees for whole-run tests: bundles with random Info.plist
// files, property-list files, strings files in language directories,
// request texts, object files with mutated headers, huge (sparse) files,
// links, pipes and odd names, spread over every search directory, the
// command line and the application list; now and then a stale lock of any
// kind, and a umask. One seed always builds the same tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_helper.h"

struct HostileTree {
  /// The arguments to run the program with (directories, perhaps options).
  std::vector<std::string> arguments;
  /// Files written, links and pipes made: a measure of the tree's size.
  int nodes = 0;
  /// The file mode creation mask to run with; -1 for the test's own.
  int umask = -1;
};

/// Builds the tree of seed inside tree (home, root and a few directories
/// beside them). The cache path holds an empty, valid cache afterwards.
HostileTree buildHostileTree(const TempTree& tree, uint64_t seed);
