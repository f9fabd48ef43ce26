// The frame of a run: options, the services directory, the lock and the
// installation of the cache file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/command_line.h"
#include "provider_fixtures.h"
#include "run_helper.h"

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

TEST(RunFrame, HelpAnywherePrintsOnlyTheUsageAndCreatesNothing) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"-v", "/tmp", "-h", "-d"}, {"x", "-h"}}) {
    TempTree tree;
    RunResult run = runOfferscanBinary(tree, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, usageLine());
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fileExists(tree.home() + "/.plinth"));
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

TEST(RunFrame, ALockThatIsADirectoryIsRefusedWithAMessage) {
  struct Case {
    double age;
    const char* message;
  };
  for (Case c : {Case{5, "offerscan: someone else is already making services.\n"},
                 Case{120, "offerscan: error creating lock file.\n"}}) {
    TempTree tree;
    tree.mkdir("home/.plinth/services/.lock");
    ageFile(tree.lockPath(), c.age);
    RunResult run = runOfferscanBinary(tree, {});
    EXPECT_EQ(run.status, 1) << c.age;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(fileExists(tree.cachePath()));
  }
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

TEST(RunFrame, CombinedFlagsAreADirectoryName) {
  TempTree tree;
  RunResult run = runOfferscanBinary(tree, {"-vd", "-x"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fileExists(tree.cachePath()));  // not taken as "-d"
  readValidCache(tree);
}

TEST(RunFrame, UnwritableServicesDirectoryKeepsTheOldCache) {
  TempTree tree;
  tree.write(tree.cachePath().substr(tree.path().size() + 1), "OLD");
  ::chmod(tree.servicesDir().c_str(), 0555);
  RunResult run = runOfferscanBinary(tree, {}, asUnprivilegedUser());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "offerscan: could not create cache file.\n");
  EXPECT_EQ(readFile(tree.cachePath()), "OLD");
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

TEST(RunFrame, HomeThatDoesNotExistFailsCleanly) {
  TempTree tree;
  ::rmdir(tree.home().c_str());
  RunResult run = runOfferscanBinary(tree, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "offerscan: could not create cache file.\n");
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
