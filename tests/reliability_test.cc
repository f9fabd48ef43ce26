// Concurrent runs and runs killed at random moments never leave the cache
// missing, partial or invalid.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <span>
#include <sys/wait.h>
#include <thread>
#include <filesystem>

#include "cache/cache_check.h"
#include "provider_fixtures.h"
#include "run_helper.h"

namespace {

const char* const lockRefused = "offerscan: someone else is already making services.\n";

bool isValidCache(const std::string& bytes) {
  return !checkCacheImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(Reliability, SixteenConcurrentRunsKeepTheCacheWholeAndAgree) {
  TempTree tree;
  addBundleProviders(tree, 0, 10);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  const std::string oldCache = readValidCache(tree);
  addBundleProviders(tree, 10, 60);

  std::atomic<bool> stop{false};
  std::atomic<int> missing{0}, invalid{0};
  std::set<std::string> seen;
  std::thread reader([&] {
    while (!stop) {
      if (!fileExists(tree.cachePath())) {
        ++missing;
        continue;
      }
      std::string bytes = readFile(tree.cachePath());
      if (!isValidCache(bytes)) ++invalid;
      seen.insert(bytes);
    }
  });
  std::vector<StartedRun> runs;
  for (int i = 0; i < 16; ++i) runs.push_back(startOfferscanBinary(tree, {}));
  int built = 0;
  for (const StartedRun& started : runs) {
    RunResult run = finishOfferscanBinary(started);
    if (run.status == 0) {
      ++built;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, lockRefused);
    }
  }
  stop = true;
  reader.join();

  EXPECT_GE(built, 1);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(invalid, 0);
  EXPECT_FALSE(fileExists(tree.lockPath()));
  const std::string concurrentCache = readValidCache(tree);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  EXPECT_EQ(concurrentCache, readValidCache(tree));  // what one run alone makes
  for (const std::string& bytes : seen) EXPECT_TRUE(bytes == oldCache || bytes == concurrentCache);
}

TEST(Reliability, RunsKilledAtRandomMomentsLeaveTheOldOrTheNewCache) {
  TempTree tree;
  addBundleProviders(tree, 0, 150);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  const std::string smallCache = readValidCache(tree);
  addBundleProvider(tree, "home/Library/Services", 999);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  auto runTime = std::chrono::steady_clock::now() - start;
  const std::string largeCache = readValidCache(tree);
  const std::string extraBundle = tree.home() + "/Library/Services/Provider999.app";

  std::mt19937 random(20261212);
  std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
  int killed = 0;  // runs that died by the signal, not those that had finished
  int trial = 0;
  for (; killed < 50 && trial < 1000; ++trial) {
    bool large = trial % 2 == 0;
    if (large) {
      addBundleProvider(tree, "home/Library/Services", 999);
    } else {
      std::filesystem::remove_all(extraBundle);
    }
    StartedRun started = startOfferscanBinary(tree, {});
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(started.pid, SIGKILL);
    if (finishOfferscanBinary(started).status == 128 + SIGKILL) ++killed;

    std::string cache = readFile(tree.cachePath());
    EXPECT_TRUE(cache == smallCache || cache == largeCache) << "trial " << trial;
    // A run killed while it held the lock leaves it behind: make it stale.
    if (fileExists(tree.lockPath())) ageFile(tree.lockPath(), 61);
  }
  EXPECT_GE(killed, 50);
  RunResult last = runOfferscanBinary(tree, {});
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.err, "");
  EXPECT_EQ(readValidCache(tree), trial % 2 == 0 ? smallCache : largeCache);
}

}  // namespace
