// SPDX-License-Identifier: MIT
#include "driver/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "driver/run_failure.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

constexpr double staleAfterSeconds = 60.0;

constexpr int maxAttempts = 16;

constexpr long longestWaitForFlock = 512'000'000;  // nanoseconds

const char* const lockRefused = "offerscan: someone else is already making services.";
const char* const lockNotCreated = "offerscan: error creating lock file.";
const char* const cannotStat = "offerscan: can't stat lock file.";

// The run's lock. The strings are set before the lock is taken and not
// changed while it is held, so that a signal handler may read them.
struct RunLock {
  bool held = false;
  bool flocked = false;  // this run holds the flock on its lock file
  int fd = -1;           // kept open: while it is, no other file can take the inode
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  std::string directory;  // the services directory, whose flock the judges take
};

RunLock lock;

bool isThisRunsLock(const struct stat& info) { return info.st_dev == lock.device && info.st_ino == lock.inode; }

// Strictly more than 60 seconds old: a lock exactly 60 seconds old still
// holds. A date more than 60 seconds ahead is no run's either: the clock was
// set back after a crash, and such a lock would refuse every run until then.
bool isStale(const struct stat& info) {
  double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  double interval = TPTimeIntervalSinceNow(modified);
  return interval < -staleAfterSeconds || interval > staleAfterSeconds;
}

// Takes an flock on fd without blocking, trying again after waits of 1, 2,
// 4 ... 512 ms while another holds it. Only async-signal-safe calls.
bool takeFlock(int fd, int operation) {
  for (long wait = 1'000'000;; wait *= 2) {
    if (TPSystemCallTable().flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || wait > longestWaitForFlock) return false;
    struct timespec pause = {0, wait};
    TPSystemCallTable().nanosleep(&pause, nullptr);
  }
}

LockOutcome refuse(const char* message) {
  TPLog("%s", message);
  return LockOutcome::refused;
}

LockOutcome refuse(const char* message, const std::string& path, int error) {
  logSystemFailure(message, path, error);
  return LockOutcome::refused;
}

// Holds the lock whose descriptor fd is; when it cannot be examined, the
// file just made goes again.
LockOutcome adoptLockFile(int fd) {
  struct stat info;
  if (TPSystemCallTable().fstat(fd, &info) != 0) {
    int error = errno;
    TPSystemCallTable().unlink(lock.path.c_str());
    TPSystemCallTable().close(fd);
    return refuse(lockNotCreated, lock.path, error);
  }
  // Readable by its owner whatever the umask: a judge opens the lock to
  // learn whether a run still holds it.
  if ((info.st_mode & S_IRUSR) == 0) ::fchmod(fd, (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
  lock.held = true;
  lock.fd = fd;
  lock.device = info.st_dev;
  lock.inode = info.st_ino;
  // At once, unless a judge is looking at the new lock in this moment; on a
  // file system without flocks the lock is honoured for its 60 seconds.
  lock.flocked = takeFlock(fd, LOCK_EX);
  return LockOutcome::held;
}

int createLockFile() { return _OpenFileDescriptor(lock.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }

enum class Verdict { held, gone, removed, failed };

// Judges the lock that info describes (as lstat found it at the lock path)
// and removes it where it stands when it is stale. A file is opened, never
// through a link, for the flock that tells whether its run still holds it;
// the date judged is then the open file's own. Called while holding the
// judges' flock: no other run removes the lock at the path meanwhile.
Verdict judgeLock(struct stat info) {
  int fd = -1;
  if (S_ISREG(info.st_mode)) {
    fd = TPSystemCallTable().open(lock.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    // Gone or replaced since the look: look again. A file this user cannot
    // open (another's) is judged by its date alone.
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return Verdict::gone;
  }
  auto done = [&fd](Verdict verdict) {
    if (fd >= 0) TPSystemCallTable().close(fd);
    return verdict;
  };
  if (fd >= 0) {
    // Held by a live run, whatever its age. (A file system without flocks
    // answers otherwise: the date alone decides.)
    if (TPSystemCallTable().flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return done(Verdict::held);
    struct stat own;
    if (TPSystemCallTable().fstat(fd, &own) != 0) {
      logSystemFailure(cannotStat, lock.path, errno);
      return done(Verdict::failed);
    }
    if (own.st_dev != info.st_dev || own.st_ino != info.st_ino) return done(Verdict::gone);
    info = own;
  }
  if (!isStale(info)) return done(Verdict::held);
  // Removed while the flock is still this judge's: its run, were it only now
  // taking it, finds its lock gone when it looks before it installs.
  int removed = S_ISDIR(info.st_mode) ? TPSystemCallTable().rmdir(lock.path.c_str())
                                      : TPSystemCallTable().unlink(lock.path.c_str());
  if (removed != 0) {
    if (errno == ENOENT) return done(Verdict::gone);
    // A directory with something in it is no lock a run makes: it stays.
    logSystemFailure(lockNotCreated, lock.path, errno);
    return done(Verdict::failed);
  }
  return done(Verdict::removed);
}

// One judge at a time: the judges' flock is on the services directory. A
// run that finds another judging leaves the lock to it. A judge that dies
// loses the flock with its descriptors; it has moved nothing.
Verdict judgeAlone(const struct stat& info) {
  int guard = TPSystemCallTable().open(lock.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (guard < 0) {
    logSystemFailure(lockNotCreated, lock.directory, errno);
    return Verdict::failed;
  }
  Verdict verdict = TPSystemCallTable().flock(guard, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? Verdict::held
                                                                                                     : judgeLock(info);
  TPSystemCallTable().close(guard);
  return verdict;
}

}  // namespace

int _OpenFileDescriptor(const char* path, int flags, int mode) {
  int fd = TPSystemCallTable().open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd < 0 ? -1 : fd;
}

LockOutcome takeLock(const TPString& lockPath) {
  resetRunLock();
  lock.path = lockPath.fileSystemRepresentation();
  // The lock path is absolute: its directory is never empty.
  lock.directory = lockPath.stringByDeletingLastPathComponent().fileSystemRepresentation();
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    int fd = createLockFile();
    if (fd >= 0) return adoptLockFile(fd);
    int createError = errno;
    struct stat info;
    if (TPSystemCallTable().lstat(lock.path.c_str(), &info) != 0) {
      // A lock released between the open and this look is no lock to
      // honour and no reason to build without one: try again.
      if (errno == ENOENT && createError == EEXIST) continue;
      if (createError == EEXIST) return refuse(cannotStat, lock.path, errno);
      return LockOutcome::notHeld;
    }
    switch (judgeAlone(info)) {
      case Verdict::held:
        return refuse(lockRefused);
      case Verdict::failed:
        return LockOutcome::refused;
      case Verdict::gone:     // another run took it first: look again
      case Verdict::removed:  // taken over: make this run's own
        break;
    }
  }
  return refuse(lockRefused);
}

LockState lockState() {
  if (!lock.held) return LockState::own;
  struct stat info;
  if (TPSystemCallTable().lstat(lock.path.c_str(), &info) != 0) {
    return errno == ENOENT ? LockState::takenOver : LockState::unknown;
  }
  return isThisRunsLock(info) ? LockState::own : LockState::takenOver;
}

void releaseLock() {
  if (!lock.held) return;
  lock.held = false;
  // Removed only while no judge can remove it: while this run holds its
  // flock (no judge finds it stale), or else the judges' flock. Then the
  // lock path names what was looked at until it is removed.
  int guard = -1;
  bool alone = lock.flocked;
  if (!alone) {
    guard = TPSystemCallTable().open(lock.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    alone = guard >= 0 && (TPSystemCallTable().flock(guard, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
  }
  struct stat info;
  if (alone && TPSystemCallTable().lstat(lock.path.c_str(), &info) == 0 && isThisRunsLock(info)) {
    TPSystemCallTable().unlink(lock.path.c_str());
  }
  if (guard >= 0) TPSystemCallTable().close(guard);
  TPSystemCallTable().close(lock.fd);
  lock.fd = -1;
  lock.flocked = false;
}

void resetRunLock() {
  if (lock.fd >= 0) TPSystemCallTable().close(lock.fd);
  lock = RunLock();
}
