// SPDX-License-Identifier: MIT
// Concurrent runs, runs killed or interrupted at random moments, and runs
// that meet a signal at each of their steps never leave the cache missing,
// partial or invalid; a run that ends on a signal removes its own lock, and
// only its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <span>
#include <thread>

#include "cache/cache_check.h"
#include "provider_fixtures.h"
#include "run_helper.h"
#include "stepped_run.h"

namespace {

const char* const lockRefused = "offerscan: someone else is already making services.\n";

bool isValidCache(const std::string& bytes) {
  return !checkCacheImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The names in the services directory other than the cache.
std::vector<std::string> leftBeside(const TempTree& tree) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tree.servicesDir())) {
    std::string name = entry.path().filename().string();
    if (entry.path() != tree.cachePath()) left.push_back(name);
  }
  return left;
}

// Starts count runs at once; each ends with status 0, or status 1 because
// another holds the lock. Returns how many built.
int runTogether(const TempTree& tree, int count) {
  std::vector<StartedRun> runs;
  for (int i = 0; i < count; ++i) runs.push_back(startOfferscanBinary(tree, {}));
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
  return built;
}

TEST(Reliability, SixteenConcurrentRunsKeepTheCacheWholeAndAgree) {
  TempTree tree;
  const std::string oldCache = installCacheOfBundles(tree, 10);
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
  int built = runTogether(tree, 16);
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

// Runs started together against a stale lock of each kind: one takes it
// over, the others find that run's lock ("someone else", never "error
// creating lock file."), and the cache is what one run alone makes.
TEST(Reliability, RunsStartedTogetherAgainstAStaleLock) {
  enum class Kind { file, danglingLink, pipe, directory };
  for (Kind kind : {Kind::file, Kind::danglingLink, Kind::pipe, Kind::directory}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempTree tree;
    addBundleProviders(tree, 0, 20);
    tree.mkdir("home/.plinth/services");
    const std::string lock = tree.lockPath();
    switch (kind) {
      case Kind::file:
        tree.write("home/.plinth/services/.lock", "");
        break;
      case Kind::danglingLink:
        std::filesystem::create_symlink(tree.path() + "/nowhere", lock);
        break;
      case Kind::pipe:
        ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
        break;
      case Kind::directory:
        tree.mkdir("home/.plinth/services/.lock");
        break;
    }
    ageFile(lock, 120);
    EXPECT_GE(runTogether(tree, 8), 1);
    EXPECT_EQ(decodedCache(tree).entries.size(), 20u);
    EXPECT_EQ(leftBeside(tree), std::vector<std::string>{});
  }
}

// Runs over a tree whose cache is alternately a small and a large one, each
// sent signals[trial % count] at a random moment of its run, until 50 of them
// died of it. After each, the cache in place is the small or the large one,
// and afterEach looks at the rest.
struct RandomEnds {
  int trials = 0;
  std::string smallCache, largeCache;
};

RandomEnds endRunsAtRandomMoments(const TempTree& tree, const std::vector<int>& signals, unsigned seed,
                                  const std::function<void(int trial)>& afterEach) {
  RandomEnds ends;
  addBundleProviders(tree, 0, 150);
  EXPECT_EQ(runOfferscanBinary(tree, {}).status, 0);
  ends.smallCache = readValidCache(tree);
  addBundleProvider(tree, "home/Library/Services", 999);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runOfferscanBinary(tree, {}).status, 0);
  auto runTime = std::chrono::steady_clock::now() - start;
  ends.largeCache = readValidCache(tree);
  const std::string extraBundle = tree.home() + "/Library/Services/Provider999.app";

  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
  int ended = 0;  // runs that died of the signal, not those that had finished
  for (; ended < 50 && ends.trials < 1000 && !testing::Test::HasFailure(); ++ends.trials) {
    if (ends.trials % 2 == 0) {
      addBundleProvider(tree, "home/Library/Services", 999);
    } else {
      std::filesystem::remove_all(extraBundle);
    }
    int signal = signals[static_cast<std::size_t>(ends.trials) % signals.size()];
    StartedRun started = startOfferscanBinary(tree, {});
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(started.pid, signal);
    if (finishOfferscanBinary(started).status == 128 + signal) ++ended;
    std::string cache = readFile(tree.cachePath());
    EXPECT_TRUE(cache == ends.smallCache || cache == ends.largeCache) << "trial " << ends.trials;
    afterEach(ends.trials);
  }
  EXPECT_GE(ended, 50);
  return ends;
}

TEST(Reliability, RunsKilledAtRandomMomentsLeaveTheOldOrTheNewCache) {
  TempTree tree;
  RandomEnds ends = endRunsAtRandomMoments(tree, {SIGKILL}, 20261212, [&](int) {
    // A run killed while it held the lock leaves it behind: make it stale.
    if (fileExists(tree.lockPath())) ageFile(tree.lockPath(), 61);
  });
  RunResult last = runOfferscanBinary(tree, {});
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.err, "");
  EXPECT_EQ(readValidCache(tree), ends.trials % 2 == 0 ? ends.smallCache : ends.largeCache);
}

// Interrupted, hung up on or terminated at a random moment, a run removes
// its own lock before it dies: the next run never finds one, and nothing
// the run made is left beside the cache.
TEST(Reliability, RunsInterruptedAtRandomMomentsLeaveNoLock) {
  TempTree tree;
  endRunsAtRandomMoments(tree, {SIGINT, SIGTERM, SIGHUP}, 20261213, [&](int trial) {
    EXPECT_EQ(leftBeside(tree), std::vector<std::string>{}) << "trial " << trial;
  });
}

// A run stopped before each of its calls in turn meets a signal there. It
// dies of it, its lock gone; when another run took the lock over first (as
// after 60 seconds, before the run took its flock), that run's lock stays.
TEST(Reliability, ASignalAtEachStepRemovesOnlyTheRunsOwnLock) {
  TempTree base;
  addBundleProviders(base, 0, 4);
  ASSERT_EQ(runOfferscanBinary(base, {}).status, 0);
  const std::string newCache = readValidCache(base);
  int calls = 0;
  {
    SteppedRun alone(base, {}, 1);
    alone.finish();
    calls = alone.calls();
  }
  EXPECT_GE(calls, 10);
  const std::string oldCache = "";  // the valid cache of a run that found nothing
  int walked = 0;
  for (bool takenOver : {false, true}) {
    for (int k = 0; k <= calls; ++k) {
      TempTree tree;
      addBundleProviders(tree, 0, 4);
      tree.write(tree.cachePath().substr(tree.path().size() + 1), oldCache);
      SteppedRun run(tree, {}, 1);
      while (!run.ended() && run.calls() < k) run.step();
      SCOPED_TRACE("before " + (run.ended() ? std::string("its end") : run.nextCall()) +
                   (takenOver ? ", its lock taken over" : ""));
      // Alone in the tree, the run's lock is whatever is at the lock path.
      bool holdsLock = run.hasMade("fstat") && fileExists(tree.lockPath());
      struct stat other = {};
      if (takenOver && holdsLock) {
        // What a run that found the lock stale does, in one step here: only
        // when the run does not hold its flock yet (a judge's shared flock
        // fails while it does).
        int judged = ::open(tree.lockPath().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(judged, 0);
        bool held = ::flock(judged, LOCK_SH | LOCK_NB) != 0;
        ::close(judged);
        EXPECT_EQ(held, run.hasMade("flock .lock exclusive"));
        if (held) {
          holdsLock = false;
        } else {
          ASSERT_EQ(::unlink(tree.lockPath().c_str()), 0);
          tree.write("home/.plinth/services/.lock", "");
          ASSERT_EQ(::lstat(tree.lockPath().c_str(), &other), 0);
        }
      }
      bool endedBefore = run.ended();
      bool checkToCome = run.holdsLockBeforeItsCheck();
      run.signal(SIGTERM);
      run.finish();
      EXPECT_EQ(run.result().status, endedBefore ? 0 : 128 + SIGTERM);
      std::string cache = readFile(tree.cachePath());
      EXPECT_TRUE(cache == oldCache || cache == newCache);
      if (cache == newCache) {
        EXPECT_TRUE(run.hasMade("rename .cache"));
        EXPECT_FALSE(takenOver && holdsLock && checkToCome) << "installed after the lock was taken";
      }
      if (takenOver && holdsLock) {
        struct stat info = {};
        ASSERT_EQ(::lstat(tree.lockPath().c_str(), &info), 0) << "another run's lock was removed";
        EXPECT_EQ(info.st_ino, other.st_ino);
        ::unlink(tree.lockPath().c_str());
      }
      EXPECT_EQ(leftBeside(tree), std::vector<std::string>{});
      ++walked;
      if (HasFailure()) return;
    }
  }
  std::cout << "signals met at " << walked << " steps\n";
}

// The process id of a child that has ended: a process that no longer
// exists.
pid_t goneProcess() {
  pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A run killed between naming its image and renaming it leaves the image
// under its own name, and its lock; a judge of an earlier version left a
// lock under a name of its own. The next run that holds the lock removes
// what runs that are gone left, silently unless -v; names of a live
// process, and names of another form, stay.
TEST(Reliability, LeftoversOfRunsThatAreGoneAreRemoved) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "-v" : "no option");
    TempTree tree;
    addBundleProviders(tree, 0, 3);
    ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
    const std::string cacheName = std::filesystem::path(tree.cachePath()).filename().string();
    std::string killedImage;
    {
      SteppedRun killed(tree, {}, 1);
      killed.stepUntilBefore("rename .cache");
      ASSERT_FALSE(killed.ended());
      for (const std::string& name : leftBeside(tree)) {
        if (name.starts_with(cacheName + ".")) killedImage = name;
      }
    }  // killed
    ASSERT_NE(killedImage, "") << "no image under a name of the run's own";
    ageFile(tree.lockPath(), 61);
    const std::string gone = std::to_string(goneProcess());
    const std::string live = std::to_string(::getpid());
    const std::string dir = "home/.plinth/services/";
    tree.write(dir + ".lock." + gone + "-00000000000000ff", "");
    tree.mkdir(dir + ".lock." + gone + "-0000000000000100");  // an empty lock directory moved aside
    tree.write(dir + cacheName + "." + live + "-00000000000000ff", "a live run's");
    tree.write(dir + cacheName + "." + gone + "-123", "not of the form");
    tree.write(dir + ".lock." + gone + "-00000000000000FF", "not of the form");

    RunResult run = runOfferscanBinary(tree, verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> removed = {killedImage, ".lock." + gone + "-00000000000000ff",
                                        ".lock." + gone + "-0000000000000100"};
    std::sort(removed.begin(), removed.end());
    std::string said;
    for (const std::string& name : removed) {
      said += "offerscan: removed " + tree.servicesDir() + "/" + name + ", left by a run that is gone.\n";
    }
    EXPECT_EQ(run.err, verbose ? said : "");
    std::vector<std::string> left = leftBeside(tree);
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept = {".lock." + gone + "-00000000000000FF", cacheName + "." + gone + "-123",
                                     cacheName + "." + live + "-00000000000000ff"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(decodedCache(tree).entries.size(), 3u);
  }
}

}  // namespace
