// SPDX-License-Identifier: MIT
// The frame of a run: options, the services directory, the lock and the
// installation of the cache file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>

#include "driver/command_line.h"
#include "offerscan_version.h"
#include "provider_fixtures.h"
#include "run_helper.h"
#include "stepped_run.h"

namespace {

constexpr int nobody = 65534;

// As root, permissions bite only for another user.
RunOptions asUnprivilegedUser() {
  RunOptions options;
  if (::geteuid() == 0) options.uid = nobody;
  return options;
}

std::string usageLine() { return std::string(usageText) + "\n"; }

double modificationTime(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

TEST(RunFrame, NoArgumentsInstallsAnEmptyCacheAndLeavesNoLock) {
  TempTree tree;
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fileExists(tree.cachePath()));
  EXPECT_EQ(readValidCache(tree), "");
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

TEST(RunFrame, HelpOrVersionAnywherePrintsOnlyThatAndCreatesNothing) {
  const std::string version = std::string("offerscan ") + OFFERSCAN_VERSION + "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string out, err;
  };
  const Case cases[] = {
      {{"-h"}, "", usageLine()},
      {{"-v", "/tmp", "-h", "-d"}, "", usageLine()},
      {{"x", "-h"}, "", usageLine()},
      {{"--help"}, "", usageLine()},
      {{"-d", "--help", "x"}, "", usageLine()},
      {{"--version"}, version, ""},
      {{"-v", "x", "--version", "-h"}, version, ""},
      {{"--help", "--version"}, "", usageLine()},
  };
  for (const Case& c : cases) {
    TempTree tree;
    RunResult run = runOfferscanBinary(tree, c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments[0];
    EXPECT_EQ(run.out, c.out) << c.arguments[0];
    EXPECT_EQ(run.err, c.err) << c.arguments[0];
    EXPECT_FALSE(fileExists(tree.home() + "/.plinth")) << c.arguments[0];
  }
}

TEST(RunFrame, UsageNamesEveryOption) {
  for (const char* option : {"-v ", "-d ", "-h ", "--help ", "--version "}) {
    EXPECT_NE(std::string(usageText).find(std::string("\n") + option), std::string::npos) << option;
  }
}

TEST(RunFrame, DebugTouchesNeitherAFreshLockNorTheCache) {
  TempTree tree;
  tree.write("home/.plinth/services/.lock", "");
  double before = modificationTime(tree.lockPath());
  RunResult run = runOfferscanBinary(tree, {"-d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(modificationTime(tree.lockPath()), before);
  EXPECT_FALSE(fileExists(tree.cachePath()));
}

TEST(RunFrame, DebugIgnoresAStaleLockToo) {
  TempTree tree;
  tree.write("home/.plinth/services/.lock", "");
  ageFile(tree.lockPath(), 3600);
  double before = modificationTime(tree.lockPath());
  RunResult run = runOfferscanBinary(tree, {"-v", "-d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(modificationTime(tree.lockPath()), before);
  EXPECT_FALSE(fileExists(tree.cachePath()));
}

TEST(RunFrame, AFreshLockRefusesTheRunAndStays) {
  TempTree tree;
  tree.write("home/.plinth/services/.lock", "");
  ageFile(tree.lockPath(), 30);
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "offerscan: someone else is already making services.\n");
  EXPECT_TRUE(fileExists(tree.lockPath()));
  EXPECT_FALSE(fileExists(tree.cachePath()));
}

TEST(RunFrame, AStaleLockIsReplacedAndTheRunBuilds) {
  TempTree tree;
  tree.write("home/.plinth/services/.lock", "");
  ageFile(tree.lockPath(), 61);
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fileExists(tree.cachePath()));
  readValidCache(tree);
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

// The lock is judged on itself, whatever it is: fresh, it refuses the run
// and stays; older than 60 seconds, it is replaced, and a symbolic link is
// never followed to what it names.
TEST(RunFrame, LocksOfEveryKindAreJudgedOnThemselves) {
  enum class Kind { file, emptyDirectory, fullDirectory, pipe, dangling, loop, linkToFile };
  const char* const names[] = {"file",          "empty directory", "full directory", "named pipe",
                               "dangling link", "link to itself",  "link to a file"};
  for (Kind kind : {Kind::file, Kind::emptyDirectory, Kind::fullDirectory, Kind::pipe, Kind::dangling, Kind::loop,
                    Kind::linkToFile}) {
    // Dated in the past, or ahead of now (the clock set back after a crash):
    // more than 60 seconds either way is stale.
    for (double age : {5.0, 120.0, -30.0, -3 * 3600.0}) {
      SCOPED_TRACE(std::string(names[static_cast<int>(kind)]) + ", " + std::to_string(age) + " s old");
      TempTree tree;
      tree.mkdir("home/.plinth/services");
      const std::string lock = tree.lockPath();
      const std::string target = tree.write("elsewhere", "not a lock");
      switch (kind) {
        case Kind::file:
          tree.write("home/.plinth/services/.lock", "");
          break;
        case Kind::emptyDirectory:
          tree.mkdir("home/.plinth/services/.lock");
          break;
        case Kind::fullDirectory:
          tree.write("home/.plinth/services/.lock/kept", "kept");
          break;
        case Kind::pipe:
          ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
          break;
        case Kind::dangling:
          ASSERT_EQ(::symlink((tree.path() + "/nowhere").c_str(), lock.c_str()), 0);
          break;
        case Kind::loop:
          ASSERT_EQ(::symlink(".lock", lock.c_str()), 0);
          break;
        case Kind::linkToFile:
          ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
          break;
      }
      ageFile(target, 3);  // what a link names is fresh: only the link's own age counts
      ageFile(lock, age);
      RunResult run = runOfferscanBinary(tree, {});
      bool stale = std::abs(age) > 60;
      if (stale && kind != Kind::fullDirectory) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        readValidCache(tree);
        EXPECT_FALSE(fileExists(lock));
      } else {
        EXPECT_EQ(run.status, 1);
        // A directory with something in it is no lock a run makes: kept.
        // It stays where it is, named with the reason it cannot go.
        EXPECT_EQ(run.err, stale
                               ? "offerscan: error creating lock file.\nofferscan: " + lock + ": Directory not empty.\n"
                               : "offerscan: someone else is already making services.\n");
        EXPECT_FALSE(fileExists(tree.cachePath()));
        EXPECT_TRUE(fileExists(lock));
      }
      EXPECT_EQ(readFile(target), "not a lock");
      if (kind == Kind::fullDirectory) {
        EXPECT_EQ(readFile(lock + "/kept"), "kept");
      }
      // Nothing beside the lock and the cache is left in the directory.
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(tree.servicesDir())) {
        left.push_back(entry.path().filename().string());
      }
      std::sort(left.begin(), left.end());
      std::vector<std::string> expected;
      if (fileExists(tree.cachePath())) expected.push_back(tree.cachePath().substr(tree.servicesDir().size() + 1));
      if (fileExists(lock)) expected.push_back(".lock");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(left, expected);
    }
  }
}

// A lock whose run still holds its flock is never stale, however old or
// however far ahead its date: the run is refused and the lock stays. Once
// the flock is gone (its run died), the same lock is taken over.
TEST(RunFrame, ALockItsRunStillHoldsIsNeverTakenOver) {
  for (double age : {120.0, -3 * 3600.0, 5.0}) {
    SCOPED_TRACE(std::to_string(age) + " s old");
    TempTree tree;
    tree.write("home/.plinth/services/.lock", "");
    int held = ::open(tree.lockPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ageFile(tree.lockPath(), age);
    struct stat before, after;
    ASSERT_EQ(::lstat(tree.lockPath().c_str(), &before), 0);
    RunResult run = runOfferscanBinary(tree, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "offerscan: someone else is already making services.\n");
    ASSERT_EQ(::lstat(tree.lockPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fileExists(tree.cachePath()));
    ::close(held);
    RunResult again = runOfferscanBinary(tree, {});
    EXPECT_EQ(again.status, std::abs(age) > 60 ? 0 : 1);
    EXPECT_EQ(fileExists(tree.lockPath()), std::abs(age) <= 60);
  }
}

// A lock the run made under a umask that leaves its owner nothing is still
// one a judge can open for its flock: a run that holds it is never taken
// for gone.
TEST(RunFrame, ALockMadeUnderAnyUmaskCanBeJudged) {
  TempTree tree;
  tree.mkdir("home/.plinth/services");
  RunOptions options = asUnprivilegedUser();
  if (options.uid >= 0) chownTree(tree.home(), options.uid);
  options.umask = 0777;
  options.program = OFFERSCAN_STEPPED_BINARY;
  const std::string trace = tree.home() + "/.trace";
  StartedRun owner = startOfferscanBinary(tree, {trace}, options);
  // Stopped before each of its calls: let it go until it holds its flock.
  int status = 0;
  for (;;) {
    ASSERT_EQ(::waitpid(owner.pid, &status, WUNTRACED), owner.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::string calls = readFile(trace);
    if (calls.find("flock .lock exclusive\n") != std::string::npos && !calls.ends_with("flock .lock exclusive\n"))
      break;
    ::kill(owner.pid, SIGCONT);
  }
  struct stat info;
  ASSERT_EQ(::stat(tree.lockPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0600, 0600u);
  ageFile(tree.lockPath(), 120);
  RunOptions judge = asUnprivilegedUser();
  RunResult run = runOfferscanBinary(tree, {}, judge);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "offerscan: someone else is already making services.\n");
  ::kill(owner.pid, SIGKILL);
  ::kill(owner.pid, SIGCONT);
  ::waitpid(owner.pid, &status, 0);
  ::unlink(owner.outPath.c_str());
  ::unlink(owner.errPath.c_str());
}

TEST(RunFrame, MissingServicesDirectoryIsCreated) {
  TempTree tree;
  ASSERT_FALSE(fileExists(tree.servicesDir()));
  RunResult run = runOfferscanBinary(tree, {"-d"});
  EXPECT_EQ(run.status, 0);
  struct stat info;
  ASSERT_EQ(::stat(tree.servicesDir().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A services directory swapped for a symbolic link the moment after the run
// made it (in a parent that another user may write): the run changes no
// mode through the link, so the file it names keeps its own.
TEST(RunFrame, ADirectorySwappedForALinkAfterItIsMadeKeepsItsTargetAlone) {
  TempTree tree;
  const std::string victim = tree.write("victim", "mine", 0400);
  SteppedRun run(tree, {}, 1);
  run.stepUntilBefore("after mkdir services");
  ASSERT_FALSE(run.ended());
  ASSERT_EQ(::rmdir(tree.servicesDir().c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), tree.servicesDir().c_str()), 0);
  run.finish();
  EXPECT_EQ(run.result().status, 1);
  struct stat info;
  ASSERT_EQ(::stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0400u);
  EXPECT_EQ(readFile(victim), "mine");
}

TEST(RunFrame, CommandLineDirectoriesThatCannotBeListedAreNamedAndTheRunGoesOn) {
  TempTree tree;
  addBundleProvider(tree, "mine", 1);
  std::string file = tree.write("plain", "not a directory");
  std::string missing = tree.path() + "/missing";
  std::string closed = tree.mkdir("closed");
  ::chmod(closed.c_str(), 0);
  RunOptions options = asUnprivilegedUser();
  if (options.uid >= 0) {
    chownTree(tree.path(), options.uid);
    ::chmod(tree.path().c_str(), 0755);
  }
  // Combined flags and mistyped options are directory names like any other.
  RunResult run =
      runOfferscanBinary(tree, {"-vd", missing, "--verbose", tree.path() + "/mine", "-V", file, closed}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "offerscan: can't read directory -vd.\n"
            "offerscan: can't read directory " +
                missing +
                ".\n"
                "offerscan: can't read directory --verbose.\n"
                "offerscan: can't read directory -V.\n"
                "offerscan: can't read directory " +
                file +
                ".\n"
                "offerscan: can't read directory " +
                closed + ".\n");
  EXPECT_EQ(messages(decodedCache(tree)), std::vector<std::string>{"service1"});  // "-vd" not taken as "-d"
}

TEST(RunFrame, UnwritableServicesDirectoryKeepsTheOldCache) {
  TempTree tree;
  tree.write(tree.cachePath().substr(tree.path().size() + 1), "OLD");
  ::chmod(tree.servicesDir().c_str(), 0555);
  RunResult run = runOfferscanBinary(tree, {}, asUnprivilegedUser());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "offerscan: could not create cache file.\nofferscan: " + tree.servicesDir() + ": Permission denied.\n");
  EXPECT_EQ(readFile(tree.cachePath()), "OLD");
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

TEST(RunFrame, HomeThatDoesNotExistFailsCleanly) {
  TempTree tree;
  ::rmdir(tree.home().c_str());
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "offerscan: could not create cache file.\nofferscan: " + tree.servicesDir() +
                         ": No such file or directory.\n");
  EXPECT_FALSE(fileExists(tree.home()));  // the run never makes a home directory
}

TEST(RunFrame, UnreadableApplicationListCountsAsAbsent) {
  TempTree tree;
  tree.mkdir("home/.plinth/services");
  ::chmod(tree.home().c_str(), 0777);
  ::chmod((tree.home() + "/.plinth").c_str(), 0777);
  ::chmod(tree.servicesDir().c_str(), 0777);
  tree.write(tree.appListPath().substr(tree.path().size() + 1), std::string("/nowhere\0", 9), 0000);
  RunResult run = runOfferscanBinary(tree, {}, asUnprivilegedUser());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fileExists(tree.cachePath()));
  readValidCache(tree);
}

}  // namespace
