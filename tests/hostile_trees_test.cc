// SPDX-License-Identifier: MIT
// Whole runs over random provider trees. Whatever the tree holds, a run ends
// with status 0 and a valid cache that the inspector prints exactly as the
// run printed it and the reader library answers queries on, or with status 1 on a malformed services value and the old
// cache kept; it never crashes, hangs, leaves its lock, or trips a sanitizer
// when the suite is built with them.
//
// The suite runs a few fixed seeds. For long runs (tests/hostile_trees.sh):
//   OFFERSCAN_HOSTILE_SECONDS=N  keep building trees for N seconds
//   OFFERSCAN_HOSTILE_SEED=S     the first seed (the next trees take S+1, ...)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "../fuzz/cache_reader_harness.h"
#include "hostile_tree.h"
#include "provider_fixtures.h"
#include "run_helper.h"

namespace {

constexpr int suiteTrees = 12;
constexpr unsigned timeLimit = 120;  // far beyond any run: only a hang reaches it

uint64_t environmentNumber(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

bool sanitizerSpoke(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

std::string lastLine(const std::string& text) {
  std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
  return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

struct Tally {
  int trees = 0;
  int nodes = 0;
  int installed = 0;  // runs that ended with status 0
  int malformed = 0;  // runs that ended with status 1
  long entries = 0;   // in the caches installed
};

void runOnTree(uint64_t seed, Tally& tally) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (OFFERSCAN_HOSTILE_SEED=" + std::to_string(seed) +
               " OFFERSCAN_HOSTILE_SECONDS=1 reruns it)");
  TempTree tree;
  HostileTree hostile = buildHostileTree(tree, seed);
  tally.nodes += hostile.nodes;
  RunOptions options;
  options.timeLimitSeconds = timeLimit;
  options.umask = hostile.umask;

  std::vector<std::string> verboseArguments = hostile.arguments;
  verboseArguments.insert(verboseArguments.begin(), "-v");
  RunResult run = runOfferscanBinary(tree, verboseArguments, options);
  EXPECT_FALSE(sanitizerSpoke(run.err)) << run.err;
  ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n" << run.err;
  // The lock, a stale one found there included, is gone, and so is every
  // name the run made beside it and beside the cache.
  const std::string cacheName = std::filesystem::path(tree.cachePath()).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(tree.servicesDir())) {
    std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".lock") || name.starts_with(cacheName + ".")) << name;
  }

  if (run.status == 1) {
    ++tally.malformed;
    // The malformed value's line, then the line that names its provider.
    const std::string last = lastLine(run.err);
    EXPECT_EQ(lastLine(run.err.substr(0, run.err.rfind(last))).rfind("Malformed services plist", 0), 0u) << run.err;
    EXPECT_TRUE(last.starts_with("offerscan: in ") && last.ends_with(".")) << run.err;
    EXPECT_EQ(readFile(tree.cachePath()), "") << "the old cache is kept";
    return;
  }
  ++tally.installed;
  tally.entries += static_cast<long>(decodedCache(tree).entries.size());
  RunResult inspected = runInspectBinary(tree, {tree.cachePath()});
  EXPECT_EQ(inspected.status, 0) << inspected.err;
  EXPECT_EQ(inspected.out, run.out) << "the cache is not what the run printed";
  // The reader library opens it and answers every query as a scan would.
  EXPECT_TRUE(fuzzCacheReader(readFile(tree.cachePath())));

  std::vector<std::string> debugArguments = hostile.arguments;
  debugArguments.insert(debugArguments.begin(), "-d");
  RunResult debug = runOfferscanBinary(tree, debugArguments, options);
  EXPECT_FALSE(sanitizerSpoke(debug.err)) << debug.err;
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.out, run.out) << "the same tree gave another result";
  EXPECT_EQ(debug.err, run.err);
}

TEST(HostileTrees, RunsOverRandomTreesEndWellAndInstallValidCaches) {
  uint64_t seconds = environmentNumber("OFFERSCAN_HOSTILE_SECONDS", 0);
  uint64_t seed = environmentNumber("OFFERSCAN_HOSTILE_SEED", 1);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Tally tally;
  for (;; ++seed) {
    if (seconds == 0 ? tally.trees == suiteTrees : std::chrono::steady_clock::now() >= end) break;
    runOnTree(seed, tally);
    ++tally.trees;
    if (HasFailure()) break;  // the seed in the trace reproduces it
  }
  std::cout << "hostile trees: " << tally.trees << " trees (" << tally.nodes << " files, links and pipes); "
            << tally.installed << " runs installed a cache (" << tally.entries << " entries), " << tally.malformed
            << " ended on a malformed value; last seed " << seed - (HasFailure() ? 0 : 1)
            << (HasFailure() ? " FAILED" : "") << "\n";
}

}  // namespace
