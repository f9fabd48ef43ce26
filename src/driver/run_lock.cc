#include "driver/run_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

constexpr double staleAfterSeconds = 60.0;

bool createLockFile(const std::string& path) {
  int fd = _OpenFileDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  ::close(fd);  // the lock is the file's existence, not an open descriptor
  return true;
}

}  // namespace

int _OpenFileDescriptor(const char* path, int flags, int mode) {
  int fd = TPSystemCallTable().open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd < 0 ? -1 : fd;
}

LockOutcome takeLock(const TPString& lockPath) {
  TPFileManager& manager = TPFileManager::defaultManager();
  std::string path = lockPath.fileSystemRepresentation();
  if (createLockFile(path)) return LockOutcome::held;
  if (!manager.fileExistsAtPath(lockPath)) return LockOutcome::notHeld;

  std::optional<TPFileAttributes> attributes = manager.fileAttributesAtPath(lockPath, true);
  if (!attributes) {
    TPLog("offerscan: can't stat lock file.");
    return LockOutcome::refused;
  }
  // Strictly older than 60 seconds: a lock exactly 60 seconds old still holds.
  if (TPTimeIntervalSinceNow(attributes->modificationDate) < -staleAfterSeconds) {
    manager.removeFileAtPath(lockPath);
    if (createLockFile(path)) return LockOutcome::held;
    TPLog("offerscan: error creating lock file.");
    return LockOutcome::refused;
  }
  TPLog("offerscan: someone else is already making services.");
  return LockOutcome::refused;
}
