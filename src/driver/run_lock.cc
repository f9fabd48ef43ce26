// SPDX-License-Identifier: MIT
#include "driver/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/unique_name.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

constexpr double staleAfterSeconds = 60.0;

constexpr int maxAttempts = 16;

constexpr long longestWaitForJudge = 512'000'000;  // nanoseconds

const char* const lockRefused = "offerscan: someone else is already making services.";
const char* const lockNotCreated = "offerscan: error creating lock file.";

// The run's lock. The strings are set before the lock is taken and not
// changed while it is held, so that a signal handler may read them.
struct RunLock {
  bool held = false;
  int fd = -1;  // kept open: while it is, no other file can take the inode
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  std::string aside;  // a name beside the lock that only this run uses
};

RunLock lock;

bool isThisRunsLock(const struct stat& info) {
  return info.st_dev == lock.device && info.st_ino == lock.inode;
}

// Strictly older than 60 seconds: a lock exactly 60 seconds old still holds.
bool isStale(const struct stat& info) {
  double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return TPTimeIntervalSinceNow(modified) < -staleAfterSeconds;
}

// Holds the lock whose descriptor fd is; false when it cannot be examined,
// and then the file just made goes again.
bool adoptLockFile(int fd) {
  struct stat info;
  if (TPSystemCallTable().fstat(fd, &info) != 0) {
    TPSystemCallTable().unlink(lock.path.c_str());
    TPSystemCallTable().close(fd);
    return false;
  }
  lock.held = true;
  lock.fd = fd;
  lock.device = info.st_dev;
  lock.inode = info.st_ino;
  return true;
}

int createLockFile() { return _OpenFileDescriptor(lock.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }

int removeAside(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? TPSystemCallTable().rmdir(lock.aside.c_str())
                               : TPSystemCallTable().unlink(lock.aside.c_str());
}

// Puts what was moved aside back at the lock path. When a new lock has
// taken the path meanwhile, what was aside is no lock any more and goes.
void putBack(const struct stat& info) {
  if (TPSystemCallTable().renameNoReplace(lock.aside.c_str(), lock.path.c_str()) != 0 && errno == EEXIST) {
    removeAside(info);
  }
}

enum class TakeOver { done, gone, fresh, stuck };

// Takes the lock path from a lock judged stale. It is renamed aside first
// and judged again there, on itself: between the first look and the rename,
// its owner may have removed it and another run made a fresh lock, which
// must survive.
TakeOver takeOverStaleLock() {
  if (TPSystemCallTable().rename(lock.path.c_str(), lock.aside.c_str()) != 0) {
    return errno == ENOENT ? TakeOver::gone : TakeOver::stuck;
  }
  struct stat info;
  if (TPSystemCallTable().lstat(lock.aside.c_str(), &info) != 0) return TakeOver::gone;
  if (!isStale(info)) {
    putBack(info);
    return TakeOver::fresh;
  }
  // A directory with something in it is no lock a run makes: it is kept.
  if (removeAside(info) != 0) {
    putBack(info);
    return TakeOver::stuck;
  }
  return TakeOver::done;
}

enum class LockPlace { atPath, gone, aside };

// Where this run's lock is: at the lock path; gone (another run found it
// stale and removed it); or still on disk under another name, which is where
// a run that found it at the lock path and renamed it aside to judge it has
// it until it puts it back or removes it.
LockPlace placeOfLock() {
  struct stat info;
  if (TPSystemCallTable().lstat(lock.path.c_str(), &info) == 0 && isThisRunsLock(info)) return LockPlace::atPath;
  if (TPSystemCallTable().fstat(lock.fd, &info) != 0 || info.st_nlink == 0) return LockPlace::gone;
  return LockPlace::aside;
}

// The place once another run is done judging the lock: that takes two
// calls, so a lock still aside after a second stays there (its judge died).
// Waits of 1, 2, 4 ... 512 ms. Only async-signal-safe calls.
LockPlace settledPlaceOfLock() {
  for (long wait = 1'000'000;; wait *= 2) {
    LockPlace place = placeOfLock();
    if (place != LockPlace::aside || wait > longestWaitForJudge) return place;
    struct timespec pause = {0, wait};
    TPSystemCallTable().nanosleep(&pause, nullptr);
  }
}

LockOutcome refuse(const char* message) {
  TPLog("%s", message);
  return LockOutcome::refused;
}

}  // namespace

int _OpenFileDescriptor(const char* path, int flags, int mode) {
  int fd = TPSystemCallTable().open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd < 0 ? -1 : fd;
}

LockOutcome takeLock(const TPString& lockPath) {
  resetRunLock();
  lock.path = lockPath.fileSystemRepresentation();
  lock.aside = uniqueNameBeside(lock.path);
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    int fd = createLockFile();
    if (fd >= 0) return adoptLockFile(fd) ? LockOutcome::held : refuse(lockNotCreated);
    int createError = errno;
    struct stat info;
    if (TPSystemCallTable().lstat(lock.path.c_str(), &info) != 0) {
      // A lock released between the open and this look is no lock to
      // honour and no reason to build without one: try again.
      if (errno == ENOENT && createError == EEXIST) continue;
      if (createError == EEXIST) return refuse("offerscan: can't stat lock file.");
      return LockOutcome::notHeld;
    }
    if (!isStale(info)) return refuse(lockRefused);
    switch (takeOverStaleLock()) {
      case TakeOver::gone: continue;  // another run took it first: look again
      case TakeOver::fresh: return refuse(lockRefused);
      case TakeOver::stuck: return refuse(lockNotCreated);
      case TakeOver::done: break;
    }
    fd = createLockFile();
    if (fd >= 0) return adoptLockFile(fd) ? LockOutcome::held : refuse(lockNotCreated);
    // Another run made its lock in the moment since the stale one went.
    return refuse(errno == EEXIST ? lockRefused : lockNotCreated);
  }
  return refuse(lockRefused);
}

bool lockTakenOver() { return lock.held && settledPlaceOfLock() != LockPlace::atPath; }

void releaseLock() {
  if (!lock.held) return;
  lock.held = false;
  // Renamed aside before it is removed: if another run took the lock over
  // since the look, its fresh lock is what the rename moved, and it goes back
  // (as does this run's own when it cannot be removed: it goes stale).
  if (settledPlaceOfLock() == LockPlace::atPath &&
      TPSystemCallTable().rename(lock.path.c_str(), lock.aside.c_str()) == 0) {
    struct stat info;
    if (TPSystemCallTable().lstat(lock.aside.c_str(), &info) == 0 &&
        !(isThisRunsLock(info) && TPSystemCallTable().unlink(lock.aside.c_str()) == 0)) {
      putBack(info);
    }
  }
  TPSystemCallTable().close(lock.fd);
  lock.fd = -1;
}

void resetRunLock() {
  if (lock.fd >= 0) TPSystemCallTable().close(lock.fd);
  lock = RunLock();
}
