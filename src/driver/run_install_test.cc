// SPDX-License-Identifier: MIT
// The install under failing system calls. The Nth call through the system
// call table fails, for N = 1, 2, ... until an install and the release of
// the lock meet no fault: after every trial the cache in place is the old
// one or the whole new one, the status says which, and no temporary file is
// left behind; the lock only when its removal was what failed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "driver/run.h"
#include "driver/run_install.h"
#include "driver/run_lock.h"
#include "platform/tp_system_calls.h"

namespace {

namespace fs = std::filesystem;

// The fault plan of one trial, read by the stand-in calls.
struct FaultPlan {
  int failAt = 0;           // the call number that fails (1-based); 0 for none
  bool persistent = false;  // every later call fails too: the disk stays broken
  int error = EIO;
  bool noAnonymousFiles = false;  // a file system without O_TMPFILE
  std::string cachePath;
  int calls = 0;
  bool fired = false;
  std::string firedOn;     // the call that failed first
  bool releasing = false;  // the install is over; the lock is being removed
  bool firedWhileReleasing = false;
  bool installedAfterFault = false;
};

FaultPlan plan;
TPSystemCalls real;

FaultPlan failing(int failAt, bool persistent, int error, bool noAnonymousFiles = false) {
  FaultPlan trial;
  trial.failAt = failAt;
  trial.persistent = persistent;
  trial.error = error;
  trial.noAnonymousFiles = noAnonymousFiles;
  return trial;
}

// Counts the call; true when it must fail (errno is then set).
bool failsNow(const char* call) {
  ++plan.calls;
  if (plan.failAt == 0 || plan.calls < plan.failAt || (plan.calls > plan.failAt && !plan.persistent)) return false;
  if (!plan.fired) {
    plan.firedOn = call;
    plan.firedWhileReleasing = plan.releasing;
  }
  plan.fired = true;
  errno = plan.error;
  return true;
}

int faultyOpen(const char* path, int flags, mode_t mode) {
  bool anonymous = (flags & O_TMPFILE) == O_TMPFILE;  // O_TMPFILE holds the bits of O_DIRECTORY
  if (failsNow(!anonymous && (flags & O_DIRECTORY) ? "open of the directory" : "open")) return -1;
  if (plan.noAnonymousFiles && anonymous) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real.open(path, flags, mode);
}
// At most 7 bytes a call, so that an image takes many writes and each of
// them gets its turn to fail.
ssize_t faultyWrite(int fd, const void* bytes, std::size_t length) {
  return failsNow("write") ? -1 : real.write(fd, bytes, std::min<std::size_t>(length, 7));
}
int faultyFsync(int fd) {
  struct stat info;
  bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  return failsNow(directory ? "fsync of the directory" : "fsync") ? -1 : real.fsync(fd);
}
int faultyClose(int fd) {
  if (!failsNow("close")) return real.close(fd);
  real.close(fd);  // a failed close still releases the descriptor
  return -1;
}
int faultyRename(const char* from, const char* to) {
  if (failsNow("rename")) return -1;
  int result = real.rename(from, to);
  if (result == 0 && plan.fired && plan.cachePath == to) plan.installedAfterFault = true;
  return result;
}
int faultyLink(const char* from, const char* to) { return failsNow("link") ? -1 : real.link(from, to); }
int faultyUnlink(const char* path) { return failsNow("unlink") ? -1 : real.unlink(path); }
int faultyRmdir(const char* path) { return failsNow("rmdir") ? -1 : real.rmdir(path); }
int faultyMkdir(const char* path, mode_t mode) { return failsNow("mkdir") ? -1 : real.mkdir(path, mode); }

// Looking at files does not fail: only the calls that change them.
const TPSystemCalls faulty = {faultyOpen, faultyWrite,  faultyFsync, faultyClose,  faultyRename,
                              faultyLink, faultyUnlink, faultyRmdir, faultyMkdir,  ::lstat,
                              ::fstat,    ::nanosleep,  ::flock,     ::getdents64, ::pread};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class InstallUnderFaults : public testing::Test {
 protected:
  void SetUp() override {
    TPResetSystemCalls();
    real = TPSystemCallTable();
    directory = fs::temp_directory_path() / ("offerscan-install-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    for (int i = 0; i < 200; ++i) newImage += static_cast<char>(i * 7);
  }
  void TearDown() override {
    TPResetSystemCalls();
    fs::remove_all(directory);
    std::cout << "install trials: " << trials << "\n";
  }

  struct Outcome {
    int status;
    std::string messages;
  };

  // One trial in a fresh services directory that holds the old cache and
  // this run's lock: the install, then the release of the lock.
  Outcome installWithPlan(const FaultPlan& trialPlan) {
    ++trials;
    fs::remove_all(directory);
    fs::create_directories(directory);
    paths = runPathsFor(TPString::stringWithCString(directory.string()));
    std::ofstream(paths.cachePath.fileSystemRepresentation(), std::ios::binary) << oldCache;
    EXPECT_EQ(takeLock(paths.lockPath), LockOutcome::held);
    TPMutableData image = TPMutableData::dataWithCapacity(1024);
    image.appendBytes(newImage.data(), newImage.size());

    plan = trialPlan;
    plan.cachePath = paths.cachePath.fileSystemRepresentation();
    TPSystemCallTable() = faulty;
    testing::internal::CaptureStderr();
    int status = installCache(image, paths);
    plan.releasing = true;
    releaseLock();
    std::string messages = testing::internal::GetCapturedStderr();
    TPResetSystemCalls();
    return {status, messages};
  }

  // Runs N = 1, 2, ... until an install meets no fault; returns the calls
  // that failed in turn.
  std::set<std::string> everyCallFailsInTurn(bool persistent, int error, bool noAnonymousFiles = false) {
    std::set<std::string> failed;
    for (int n = 1; n < 10000; ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + (persistent ? " and after" : ""));
      Outcome outcome = installWithPlan(failing(n, persistent, error, noAnonymousFiles));
      SCOPED_TRACE("failed: " + plan.firedOn);
      std::string cache = contents(paths.cachePath.fileSystemRepresentation());
      bool installed = cache == newImage;
      EXPECT_TRUE(installed || cache == oldCache) << "a cache that is neither the old nor the new one";
      // A failure before the rename may leave the image unwritten on disk,
      // however it reads now: nothing may be installed after it.
      EXPECT_FALSE(plan.installedAfterFault) << "installed although the " << plan.firedOn << " failed";
      // A failure reported as success, or a success reported as failure, is a fault.
      EXPECT_EQ(outcome.status, installed ? 0 : 1);
      // The failure's line, then where it happened and the system's text for
      // the error: the services directory when a file could not be made
      // there, else the cache path.
      if (installed) {
        EXPECT_EQ(outcome.messages, "");
      } else {
        const std::string where = ": " + std::string(std::strerror(error)) + ".\n";
        const std::string first = "offerscan: could not create cache file.\nofferscan: ";
        EXPECT_TRUE(outcome.messages == first + directory.string() + where ||
                    outcome.messages == first + paths.cachePath.fileSystemRepresentation() + where)
            << outcome.messages;
      }
      std::vector<std::string> left;
      for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        // A disk that stays broken may keep what it cannot remove.
        if (persistent && plan.fired && name != ".lock" && name.find('-') != std::string::npos) continue;
        left.push_back(name);
      }
      std::vector<std::string> expected = {paths.cachePath.lastPathComponent().fileSystemRepresentation()};
      // A lock that could not be removed stays, to go stale.
      if ((persistent && plan.fired) || plan.firedWhileReleasing) {
        if (fs::exists(fs::symlink_status(paths.lockPath.fileSystemRepresentation()))) expected.push_back(".lock");
      }
      std::sort(left.begin(), left.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(left, expected);
      if (!plan.fired) {
        EXPECT_TRUE(installed);
        return failed;
      }
      failed.insert(plan.firedOn);
    }
    ADD_FAILURE() << "the install never ran without a fault";
    return failed;
  }

  fs::path directory;
  RunPaths paths;
  int trials = 0;
  const std::string oldCache = "the old cache";
  std::string newImage;
};

// Every step of the install and of the release of the lock has failed once.
const std::set<std::string> everyStep = {
    "open", "write", "fsync", "link", "close", "rename", "open of the directory", "fsync of the directory", "unlink"};

TEST_F(InstallUnderFaults, TheNthCallFails) {
  for (int error : {EIO, ENOSPC, EDQUOT}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(everyCallFailsInTurn(false, error), everyStep);
  }
}

TEST_F(InstallUnderFaults, EveryCallFromTheNthOnFails) { EXPECT_EQ(everyCallFailsInTurn(true, EIO), everyStep); }

// Where the file system has no anonymous files, the image is written under
// a name of this run's own, and no name is made afterwards.
TEST_F(InstallUnderFaults, WithoutAnonymousFiles) {
  std::set<std::string> steps = everyStep;
  steps.erase("link");
  EXPECT_EQ(everyCallFailsInTurn(false, EIO, true), steps);
  EXPECT_EQ(everyCallFailsInTurn(true, ENOSPC, true), steps);
}

TEST_F(InstallUnderFaults, AnInterruptedWriteIsRetried) {
  for (int n = 2; n < 10; ++n) {
    Outcome outcome = installWithPlan(failing(n, false, EINTR));
    EXPECT_EQ(outcome.status, 0) << n;
    EXPECT_EQ(contents(paths.cachePath.fileSystemRepresentation()), newImage);
  }
}

// An error looking at the lock is reported as that error, with the lock's
// path, never as a lock another run took over: when the run judges a lock
// it found (lstat, or fstat of the open lock), and when it looks at its own
// just before it installs (then nothing is installed).
int failingCall = 0;  // 1: lstat, 2: fstat
int lookError = 0;
int lstatFailing(const char* path, struct stat* info) {
  if (failingCall == 1) {
    errno = lookError;
    return -1;
  }
  return ::lstat(path, info);
}
int fstatFailing(int fd, struct stat* info) {
  if (failingCall == 2) {
    errno = lookError;
    return -1;
  }
  return ::fstat(fd, info);
}

TEST(LockJudging, AnErrorLookingAtTheLockIsReportedAsItself) {
  fs::path directory = fs::temp_directory_path() / ("offerscan-judging-" + std::to_string(::getpid()));
  for (int error : {EIO, EACCES}) {
    for (int call : {1, 2}) {
      SCOPED_TRACE(std::string(call == 1 ? "lstat" : "fstat") + " failing with " + std::strerror(error));
      fs::remove_all(directory);
      fs::create_directories(directory);
      RunPaths paths = runPathsFor(TPString::stringWithCString(directory.string()));
      const std::string lock = paths.lockPath.fileSystemRepresentation();
      const std::string expected =
          "offerscan: can't stat lock file.\nofferscan: " + lock + ": " + std::strerror(error) + ".\n";
      // Another run's lock, found and judged.
      std::ofstream(lock) << "";
      TPResetSystemCalls();
      TPSystemCallTable().lstat = lstatFailing;
      TPSystemCallTable().fstat = fstatFailing;
      failingCall = call;
      lookError = error;
      testing::internal::CaptureStderr();
      LockOutcome outcome = takeLock(paths.lockPath);
      std::string judged = testing::internal::GetCapturedStderr();
      failingCall = 0;
      EXPECT_EQ(outcome, LockOutcome::refused);
      EXPECT_EQ(judged, expected);
      EXPECT_TRUE(fs::exists(lock));

      // This run's own lock, looked at before the install.
      fs::remove(lock);
      ASSERT_EQ(takeLock(paths.lockPath), LockOutcome::held);
      std::ofstream(paths.cachePath.fileSystemRepresentation()) << "old";
      TPMutableData image = TPMutableData::dataWithCapacity(16);
      image.appendBytes("new", 3);
      failingCall = 1;
      testing::internal::CaptureStderr();
      int status = installCache(image, paths);
      std::string looked = testing::internal::GetCapturedStderr();
      failingCall = 0;
      EXPECT_EQ(status, 1);
      EXPECT_EQ(looked, expected);
      EXPECT_EQ(contents(paths.cachePath.fileSystemRepresentation()), "old");
      releaseLock();
      TPResetSystemCalls();
      EXPECT_FALSE(fs::exists(lock));
      std::vector<std::string> left;
      for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        left.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{paths.cachePath.lastPathComponent().fileSystemRepresentation()});
    }
  }
  fs::remove_all(directory);
}

}  // namespace
