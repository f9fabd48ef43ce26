#include "driver/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

constexpr double staleAfterSeconds = 60.0;

constexpr int maxAttempts = 16;

enum class Creation { created, exists, failed };

Creation createLockFile(const std::string& path) {
  int fd = _OpenFileDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return errno == EEXIST ? Creation::exists : Creation::failed;
  ::close(fd);  // the lock is the file's existence, not an open descriptor
  return Creation::created;
}

}  // namespace

int _OpenFileDescriptor(const char* path, int flags, int mode) {
  int fd = TPSystemCallTable().open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  return fd < 0 ? -1 : fd;
}

LockOutcome takeLock(const TPString& lockPath) {
  TPFileManager& manager = TPFileManager::defaultManager();
  std::string path = lockPath.fileSystemRepresentation();
  for (int attempt = 0; attempt < maxAttempts; ++attempt) {
    Creation creation = createLockFile(path);
    if (creation == Creation::created) return LockOutcome::held;
    bool exists = manager.fileExistsAtPath(lockPath);
    // A lock that another run released between our open and this look is
    // no lock to honour and no reason to build without one: try again.
    if (creation == Creation::exists && !exists) continue;
    if (!exists) return LockOutcome::notHeld;

    std::optional<TPFileAttributes> attributes = manager.fileAttributesAtPath(lockPath, true);
    if (!attributes) {
      if (!manager.fileExistsAtPath(lockPath)) continue;
      TPLog("offerscan: can't stat lock file.");
      return LockOutcome::refused;
    }
    // Strictly older than 60 seconds: a lock exactly 60 seconds old still holds.
    if (TPTimeIntervalSinceNow(attributes->modificationDate) < -staleAfterSeconds) {
      manager.removeFileAtPath(lockPath);
      if (createLockFile(path) == Creation::created) return LockOutcome::held;
      TPLog("offerscan: error creating lock file.");
      return LockOutcome::refused;
    }
    break;
  }
  TPLog("offerscan: someone else is already making services.");
  return LockOutcome::refused;
}
