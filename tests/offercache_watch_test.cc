// SPDX-License-Identifier: MIT
// Change notification with real runs of offerscan: a reader waiting on the
// watch's descriptor wakes when a run installs a new cache, also when the
// services directory did not exist when the watch began.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "cache/offercache.h"
#include "run_helper.h"

namespace {

namespace fs = std::filesystem;

const std::string examples = std::string(OFFERSCAN_SOURCE_DIR) + "/examples/Services";

// Waits on the descriptor as an event loop would, up to a time limit far
// above what a run takes, and drains on each wake-up: the first answer that
// is not 0, or 0 when the time is up.
int waitForChange(offercache_watch* watch, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    struct pollfd descriptor = {offercache_watch_fd(watch), POLLIN, 0};
    int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    int changed = offercache_watch_drain(watch);
    if (changed != 0) return changed;
  }
}

offercache_watch* watchOf(const std::string& path) {
  char message[512];
  offercache_watch* watch = offercache_watch_open(path.c_str(), message, sizeof message);
  EXPECT_NE(watch, nullptr) << message;
  return watch;
}

TEST(OffercacheWatch, WakesAReaderWhenARunInstallsANewCache) {
  TempTree tree;
  ASSERT_EQ(runOfferscanBinary(tree, {examples}).status, 0);
  offercache_watch* watch = watchOf(tree.cachePath());
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(offercache_watch_drain(watch), 0);
  // A run that installs nothing, and another file of the directory, wake
  // the descriptor at most: the cache is the same.
  ASSERT_EQ(runOfferscanBinary(tree, {"-d", examples}).status, 0);
  tree.write("home/.plinth/services/unrelated", "x");
  EXPECT_EQ(offercache_watch_drain(watch), 0);
  // The reader waits while a run builds and installs.
  StartedRun run = startOfferscanBinary(tree, {examples});
  EXPECT_EQ(waitForChange(watch), 1);
  EXPECT_EQ(finishOfferscanBinary(run).status, 0);
  EXPECT_EQ(offercache_watch_drain(watch), 0);
  // The new cache is the one a reader now opens.
  offercache* cache = offercache_open(tree.cachePath().c_str(), nullptr, 0);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(offercache_entry_count(cache), 3u);
  offercache_close(cache);
  offercache_watch_close(watch);
}

TEST(OffercacheWatch, FollowsTheServicesDirectoryCreatedAfterTheWatchBegan) {
  TempTree tree;
  ASSERT_FALSE(fs::exists(tree.home() + "/.plinth"));
  offercache_watch* watch = watchOf(tree.cachePath());
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(offercache_watch_drain(watch), 0);
  // The first run of the account makes ~/.plinth/services and installs.
  StartedRun run = startOfferscanBinary(tree, {examples});
  EXPECT_EQ(waitForChange(watch), 1);
  EXPECT_EQ(finishOfferscanBinary(run).status, 0);
  ASSERT_TRUE(fs::exists(tree.cachePath()));
  // The directories removed and made again: the cache went, then came back.
  fs::remove_all(tree.home() + "/.plinth");
  EXPECT_EQ(waitForChange(watch), 1);
  run = startOfferscanBinary(tree, {examples});
  EXPECT_EQ(waitForChange(watch), 1);
  EXPECT_EQ(finishOfferscanBinary(run).status, 0);
  // Made by hand, a level at a time, with the cache copied in last.
  std::string cache = readFile(tree.cachePath());
  fs::remove_all(tree.home() + "/.plinth");
  EXPECT_EQ(waitForChange(watch), 1);
  fs::create_directory(tree.home() + "/.plinth");
  fs::create_directory(tree.servicesDir());
  EXPECT_EQ(offercache_watch_drain(watch), 0);
  tree.write("home/.plinth/services/" + fs::path(tree.cachePath()).filename().string(), cache);
  EXPECT_EQ(waitForChange(watch), 1);
  offercache_watch_close(watch);
}

TEST(OffercacheWatch, NamesWhatItCannotWatch) {
  char message[512];
  EXPECT_EQ(offercache_watch_open("/tmp/", message, sizeof message), nullptr);
  EXPECT_STREQ(message, "/tmp/: no file name");
  EXPECT_EQ(offercache_watch_fd(nullptr), -1);
  EXPECT_EQ(offercache_watch_drain(nullptr), -1);
  offercache_watch_close(nullptr);
}

}  // namespace
