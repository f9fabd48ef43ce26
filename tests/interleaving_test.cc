// SPDX-License-Identifier: MIT
// Real runs made step against step. A stepped run (offerscan_stepped) stops
// before every call of the system-call table; the test lets one run at a
// time go on. Every window between two calls of one run meets a whole other
// run; every pair of windows of two runs, between calls that touch a name
// other runs see (the lock, what a lock is renamed aside to, the cache),
// meets a whole third run. Against no lock, a stale lock of every kind, and
// a lock made stale while its run is stopped (a run slower than 60 seconds).
//
// After every step the cache path holds the old cache or one run's
// complete image. At the end every run has ended with status 0, or status
// 1 and one of the two messages of a lock held by another; only a lock made
// stale was taken over, and its run, if it had not yet looked, did not
// install; no run that failed ever had its image installed; some run
// installed; and nothing but the cache is left in the services directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "provider_fixtures.h"
#include "run_helper.h"
#include "stepped_run.h"

namespace {

namespace fs = std::filesystem;

const std::string lockRefused = "offerscan: someone else is already making services.\n";
const std::string lockTakenOver = "offerscan: lock taken over by another run; cache not installed.\n";

enum class StartLock { none, staleFile, staleLink, stalePipe, staleDirectory };

const char* describe(StartLock lock) {
  switch (lock) {
    case StartLock::none: return "no lock";
    case StartLock::staleFile: return "a stale lock file";
    case StartLock::staleLink: return "a stale dangling link";
    case StartLock::stalePipe: return "a stale named pipe";
    case StartLock::staleDirectory: return "a stale directory";
  }
  return "";
}

// Makes what is at the lock path older than 60 seconds.
void ageLock(const TempTree& tree) {
  if (fileExists(tree.lockPath())) ageFile(tree.lockPath(), 61);
}

// The images the runs make: 0 the old cache, run r (1, 2, 3) the one whose
// search directory holds r providers. Each run's image differs from the
// others, so the cache tells which run installed it.
const int runs = 4;

std::string searchDirectory(int run) {
  std::string name = "d";
  return name += std::to_string(run);
}

void addProviders(const TempTree& tree) {
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < std::max(run, 1); ++i) addBundleProvider(tree, searchDirectory(run), 10 * run + i);
  }
}

std::vector<std::string> runImages() {
  std::vector<std::string> images;
  for (int run = 0; run < runs; ++run) {
    TempTree tree;
    addProviders(tree);
    EXPECT_EQ(runOfferscanBinary(tree, {tree.path() + "/" + searchDirectory(run)}).status, 0);
    images.push_back(readValidCache(tree));
  }
  return images;
}

// A directory in memory where the machine has one: what the many
// interleavings test is the order of the runs' steps, not the time a disk
// takes to flush.
std::string inMemory() { return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : ""; }

// One interleaving: a services directory with the old cache and the lock
// given, the runs, and what was seen at the cache path.
class Interleaving {
 public:
  Interleaving(const std::vector<std::string>& images, StartLock lock, const std::string& base = "")
      : images_(images), tree_(base) {
    addProviders(tree_);
    tree_.write(tree_.cachePath().substr(tree_.path().size() + 1), images_[0]);
    switch (lock) {
      case StartLock::none: break;
      case StartLock::staleFile: tree_.write("home/.plinth/services/.lock", ""); break;
      case StartLock::staleLink: fs::create_symlink(tree_.path() + "/nowhere", tree_.lockPath()); break;
      case StartLock::stalePipe: ::mkfifo(tree_.lockPath().c_str(), 0644); break;
      case StartLock::staleDirectory: tree_.mkdir("home/.plinth/services/.lock"); break;
    }
    ageLock(tree_);
  }

  const TempTree& tree() const { return tree_; }
  std::vector<std::string> arguments(int run) const { return {tree_.path() + "/" + searchDirectory(run)}; }

  std::unique_ptr<SteppedRun> start(int run) {
    auto stepped = std::make_unique<SteppedRun>(tree_, arguments(run), run);
    look();
    return stepped;
  }
  void step(SteppedRun& run) {
    run.step();
    look();
  }
  void stepTo(SteppedRun& run, int sharedCalls) {
    while (!run.ended() && run.sharedCalls() < sharedCalls) {
      run.stepToSharedCall();
      look();
    }
  }
  void stepToCall(SteppedRun& run, int calls) {
    while (!run.ended() && run.calls() < calls) step(run);
  }
  void stepUntilBefore(SteppedRun& run, const std::string& call) {
    run.stepUntilBefore(call);
    look();
  }
  void finish(int run, SteppedRun& stepped) {
    while (!stepped.ended()) step(stepped);
    results_[run] = stepped.result();
  }
  const RunResult& result(int run) const { return results_.at(run); }
  void runWhole(int run) {
    results_[run] = runOfferscanBinary(tree_, arguments(run));
    look();
  }
  /// Makes the lock stale while the runs given are stopped: only their locks
  /// may be taken over.
  void makeLockStale(const std::vector<const SteppedRun*>& stopped) {
    ageLock(tree_);
    for (const SteppedRun* run : stopped) {
      if (!run->ended()) slow_.insert(run->number());
    }
  }

  // The checks of the end of an interleaving.
  void check() const {
    bool someInstalled = false;
    for (const auto& [run, result] : results_) {
      SCOPED_TRACE("run " + std::to_string(run));
      if (result.status == 0) {
        someInstalled = true;
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err == lockRefused || result.err == lockTakenOver) << result.err;
        // Only a lock older than 60 seconds is ever taken from its run.
        EXPECT_TRUE(result.err != lockTakenOver || slow_.contains(run)) << "a fresh lock was taken over";
        EXPECT_FALSE(seen_.contains(run)) << "a run that failed installed its cache";
      }
    }
    EXPECT_TRUE(someInstalled) << "every run failed";
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(tree_.servicesDir())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{fs::path(tree_.cachePath()).filename().string()});
  }

 private:
  // The cache path holds the old cache or one run's whole image.
  void look() {
    if (!fileExists(tree_.cachePath())) {
      ADD_FAILURE() << "no cache";
      return;
    }
    std::string cache = readFile(tree_.cachePath());
    auto found = std::find(images_.begin(), images_.end(), cache);
    if (found == images_.end()) {
      ADD_FAILURE() << "a cache of " << cache.size() << " bytes that is no run's image";
      return;
    }
    int run = static_cast<int>(found - images_.begin());
    if (run != 0) seen_.insert(run);
  }

  const std::vector<std::string>& images_;
  TempTree tree_;
  std::set<int> seen_;
  std::set<int> slow_;
  std::map<int, RunResult> results_;
};

enum class SlowRun;

class Interleavings : public testing::Test {
 protected:
  void walkPairsOfWindows(SlowRun slow);

  static void SetUpTestSuite() { images = new std::vector<std::string>(runImages()); }
  static void TearDownTestSuite() {
    delete images;
    images = nullptr;
  }
  void TearDown() override {
    std::cout << "interleavings walked: " << walked << "\n";
    RecordProperty("interleavings", walked);
  }

  // The calls on shared names, and all its calls, that one run makes alone,
  // from the lock given.
  std::pair<int, int> callsOfOneRun(StartLock lock) {
    Interleaving alone(*images, lock);
    std::unique_ptr<SteppedRun> run = alone.start(1);
    while (!run->ended()) run->step();
    return {run->sharedCalls(), run->calls()};
  }

  static std::vector<std::string>* images;
  int walked = 0;
};

std::vector<std::string>* Interleavings::images = nullptr;

// Run 1 stopped before each of its calls in turn, while a whole run 2 comes
// and goes; then run 1 goes on. With slow set, the lock at the path is made
// stale while run 1 is stopped.
TEST_F(Interleavings, EveryWindowOfOneRunMeetsAWholeRun) {
  for (StartLock lock : {StartLock::none, StartLock::staleFile, StartLock::staleLink, StartLock::stalePipe,
                         StartLock::staleDirectory}) {
    auto [sharedCalls, calls] = callsOfOneRun(lock);
    EXPECT_GE(sharedCalls, lock == StartLock::none ? 6 : 10) << describe(lock);
    for (bool slow : {false, true}) {
      for (int k = 0; k <= calls; ++k) {
        Interleaving world(*images, lock, inMemory());
        std::unique_ptr<SteppedRun> first = world.start(1);
        world.stepToCall(*first, k);
        SCOPED_TRACE(std::string("against ") + describe(lock) + (slow ? ", slow" : "") + ": run 1 stopped before " +
                     (first->ended() ? "its end" : first->nextCall()) + " (call " + std::to_string(k) + ")");
        if (slow) world.makeLockStale({first.get()});
        bool checkToCome = first->holdsLockBeforeItsCheck();
        world.runWhole(2);
        bool tookOver = world.result(2).status == 0;
        world.finish(1, *first);
        world.check();
        // A run whose stale lock another run took over before it looked
        // does not install.
        if (slow && checkToCome && tookOver) {
          EXPECT_EQ(world.result(1).err, lockTakenOver);
        }
        ++walked;
        if (HasFailure()) return;
      }
    }
  }
}

enum class SlowRun { none, first, second };

// Run 1 stopped before each of its calls on shared names, run 2 before each
// of its own after it, a whole run 3 between them; then the two stopped runs
// go on, in either order. A slow run has its lock made stale while it is
// stopped. (Between two calls on shared names a run's other calls are its
// own business: stopping before them changes nothing for the others.)
void Interleavings::walkPairsOfWindows(SlowRun slow) {
  const StartLock lock = StartLock::staleFile;
  int calls = callsOfOneRun(lock).first;
  for (bool firstEndsFirst : {false, true}) {
    for (int i = 0; i <= calls; ++i) {
      for (int j = 0; j <= calls; ++j) {
        Interleaving world(*images, lock, inMemory());
        std::unique_ptr<SteppedRun> first = world.start(1);
        world.stepTo(*first, i);
        std::string where = "run 1 stopped before " + (first->ended() ? "its end" : first->nextCall());
        if (slow == SlowRun::first) world.makeLockStale({first.get()});
        std::unique_ptr<SteppedRun> second = world.start(2);
        world.stepTo(*second, j);
        where += ", run 2 before " + (second->ended() ? "its end" : second->nextCall());
        SCOPED_TRACE(where + (firstEndsFirst ? ", run 1 goes on first" : ", run 2 goes on first"));
        if (slow == SlowRun::second) world.makeLockStale({first.get(), second.get()});
        world.runWhole(3);
        if (firstEndsFirst) world.finish(1, *first);
        world.finish(2, *second);
        world.finish(1, *first);
        world.check();
        ++walked;
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(Interleavings, EveryPairOfWindowsMeetsAThirdRun) { walkPairsOfWindows(SlowRun::none); }

TEST_F(Interleavings, EveryPairOfWindowsWithTheFirstRunSlow) { walkPairsOfWindows(SlowRun::first); }

TEST_F(Interleavings, EveryPairOfWindowsWithTheSecondRunSlow) { walkPairsOfWindows(SlowRun::second); }

// A run that found a lock stale renames it aside and judges it again
// there: if it finds the lock fresh (its owner took over the stale one
// meanwhile), it puts it back. The owner, looking for its lock in that
// moment, waits for it instead of giving up, both before it installs and
// when it removes its lock.
TEST_F(Interleavings, AnOwnerWaitsWhileAnotherRunJudgesItsLock) {
  for (bool releasing : {false, true}) {
    SCOPED_TRACE(releasing ? "the owner removing its lock" : "the owner about to install");
    Interleaving world(*images, StartLock::staleFile);
    std::unique_ptr<SteppedRun> judge = world.start(2);
    world.stepUntilBefore(*judge, "rename .lock ");
    std::unique_ptr<SteppedRun> owner = world.start(1);
    world.stepUntilBefore(*owner, releasing ? "rename .cache" : "link ");
    world.stepUntilBefore(*owner, "lstat .lock");
    world.step(*judge);
    ASSERT_TRUE(judge->nextCall().starts_with("lstat .lock.")) << judge->nextCall();
    for (int i = 0; i < 6; ++i) world.step(*owner);
    EXPECT_FALSE(owner->ended());
    world.finish(2, *judge);
    EXPECT_EQ(judge->result().err, lockRefused);
    world.finish(1, *owner);
    EXPECT_EQ(owner->result().status, 0);
    world.check();
    ++walked;
  }
}

}  // namespace
