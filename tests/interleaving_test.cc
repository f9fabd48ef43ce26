// SPDX-License-Identifier: MIT
// Real runs made step against step. A stepped run (offerscan_stepped) stops
// before every call of the system-call table; the test lets one run at a
// time go on. Every window between two calls of one run meets a whole other
// run; every pair of windows of two runs, between calls that touch a name
// other runs see (the lock and its flock, the cache),
// meets a whole third run. Against no lock, a stale lock of every kind, and
// a lock dated 61 seconds back while its run is stopped (a run slower than
// 60 seconds). A judge stopped at each step of its judgement, or killed
// there.
//
// After every step the cache path holds the old cache or one run's
// complete image. At the end every run has ended with status 0, or status
// 1 and one of the two messages of a lock held by another; a lock whose run
// holds its flock was never taken over, however old; only a lock made
// stale before its run took the flock was, and its run did not install; no
// run that failed ever had its image installed; some run installed; and
// nothing but the cache is left in the services directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>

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
    case StartLock::none:
      return "no lock";
    case StartLock::staleFile:
      return "a stale lock file";
    case StartLock::staleLink:
      return "a stale dangling link";
    case StartLock::stalePipe:
      return "a stale named pipe";
    case StartLock::staleDirectory:
      return "a stale directory";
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
      case StartLock::none:
        break;
      case StartLock::staleFile:
        tree_.write("home/.plinth/services/.lock", "");
        break;
      case StartLock::staleLink:
        fs::create_symlink(tree_.path() + "/nowhere", tree_.lockPath());
        break;
      case StartLock::stalePipe:
        ::mkfifo(tree_.lockPath().c_str(), 0644);
        break;
      case StartLock::staleDirectory:
        tree_.mkdir("home/.plinth/services/.lock");
        break;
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
  for (StartLock lock :
       {StartLock::none, StartLock::staleFile, StartLock::staleLink, StartLock::stalePipe, StartLock::staleDirectory}) {
    auto [sharedCalls, calls] = callsOfOneRun(lock);
    EXPECT_GE(sharedCalls, lock == StartLock::none ? 6 : 9) << describe(lock);
    for (bool slow : {false, true}) {
      for (int k = 0; k <= calls; ++k) {
        Interleaving world(*images, lock, inMemory());
        std::unique_ptr<SteppedRun> first = world.start(1);
        world.stepToCall(*first, k);
        SCOPED_TRACE(std::string("against ") + describe(lock) + (slow ? ", slow" : "") + ": run 1 stopped before " +
                     (first->ended() ? "its end" : first->nextCall()) + " (call " + std::to_string(k) + ")");
        if (slow) world.makeLockStale({first.get()});
        bool checkToCome = first->holdsLockBeforeItsCheck();
        bool flockHeld = first->holdsItsFlock();
        world.runWhole(2);
        bool tookOver = world.result(2).status == 0;
        world.finish(1, *first);
        world.check();
        // A run that holds its flock is never run over, however old its
        // lock: stopped anywhere (between its last look and its rename
        // too), it installs and the other is refused.
        if (flockHeld) {
          EXPECT_EQ(world.result(2).status, 1);
          EXPECT_EQ(world.result(2).err, lockRefused);
          EXPECT_EQ(world.result(1).status, 0);
        }
        // A run whose stale lock another run took over before it looked
        // (before it took its flock) does not install.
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

// A run stopped between its last look at its lock and its rename, its
// lock dated 61 seconds back (a run held up for more than a minute): the
// next run is refused, whatever the lock's age, and the stopped run installs
// its image; nothing is installed over a newer run's.
TEST_F(Interleavings, ARunStoppedBetweenItsCheckAndItsRenameIsNotRunOver) {
  Interleaving world(*images, StartLock::none);
  std::unique_ptr<SteppedRun> slow = world.start(1);
  world.stepUntilBefore(*slow, "rename .cache");
  ASSERT_TRUE(slow->hasMade("lstat .lock")) << "the look comes before the rename";
  world.makeLockStale({slow.get()});
  world.runWhole(2);
  EXPECT_EQ(world.result(2).err, lockRefused);
  world.finish(1, *slow);
  EXPECT_EQ(world.result(1).status, 0);
  EXPECT_EQ(readFile(world.tree().cachePath()), (*images)[1]);
  world.check();
  ++walked;
}

// A judge stopped before each of its calls, from its first look at a lock
// that a stopped owner holds to its end: the owner goes on and installs,
// never waiting for the judge. A third run that comes while the judge is
// stopped is refused; it never hangs.
TEST_F(Interleavings, AJudgeStoppedMidJudgementHoldsNoOwnerUp) {
  bool judgeEnded = false;
  for (int k = 0; !judgeEnded; ++k) {
    Interleaving world(*images, StartLock::none);
    std::unique_ptr<SteppedRun> owner = world.start(1);
    world.stepUntilBefore(*owner, "link ");
    std::unique_ptr<SteppedRun> judge = world.start(2);
    world.stepUntilBefore(*judge, "lstat .lock");
    world.stepToCall(*judge, judge->calls() + k);
    judgeEnded = judge->ended();
    SCOPED_TRACE("judge stopped before " + (judgeEnded ? std::string("its end") : judge->nextCall()));
    world.runWhole(3);
    EXPECT_EQ(world.result(3).err, lockRefused);
    world.finish(1, *owner);
    EXPECT_EQ(world.result(1).status, 0);
    // Refused, or, let go on only after the owner released its lock, built.
    world.finish(2, *judge);
    world.check();
    ++walked;
    if (HasFailure() || k > 100) return;
  }
}

// A judge killed before each of its calls while it judges a stale lock of
// several kinds: it leaves nothing under a name of its own (it moves no
// lock), and whatever it left at the lock path (the stale lock, or its own
// new lock, which its death released) goes stale and is taken over by the
// next run, which removes the image a judge killed late left behind.
TEST_F(Interleavings, AJudgeKilledMidJudgementLeavesNoLockUnderAnotherName) {
  for (StartLock lock : {StartLock::staleFile, StartLock::staleLink, StartLock::staleDirectory}) {
    int calls = callsOfOneRun(lock).second;
    for (int k = 0; k < calls; ++k) {
      Interleaving world(*images, lock, inMemory());
      std::string where;
      {
        std::unique_ptr<SteppedRun> judge = world.start(1);
        world.stepToCall(*judge, k);
        where = judge->ended() ? "its end" : judge->nextCall();
      }  // killed
      SCOPED_TRACE(std::string(describe(lock)) + ": judge killed before " + where + " (call " + std::to_string(k) +
                   ")");
      const std::string cacheName = fs::path(world.tree().cachePath()).filename().string();
      for (const fs::directory_entry& entry : fs::directory_iterator(world.tree().servicesDir())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == ".lock" || name.starts_with(cacheName)) << name;
      }
      ageLock(world.tree());
      world.runWhole(2);
      EXPECT_EQ(world.result(2).status, 0) << world.result(2).err;
      world.check();
      ++walked;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
