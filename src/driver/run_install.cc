// SPDX-License-Identifier: MIT
#include "driver/run_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "driver/run_failure.h"
#include "driver/run_lock.h"
#include "driver/unique_name.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

constexpr int maxNamingAttempts = 8;

// The file the image is written into. Anonymous (O_TMPFILE): it has no name
// until it is complete, and a run that dies while writing leaves nothing.
// Else it is created under a name only this run uses.
struct ImageFile {
  int fd = -1;
  bool anonymous = false;
  bool named = false;  // whether name is on disk
  std::string name;
};

// Where an install failed and why: the path the failing call was on (the
// services directory for a file that could not be made there, the cache
// path for one that could not be written or moved there) and its errno.
struct Failure {
  std::string path;
  int error = 0;
};

ImageFile createImageFile(const std::string& directory, const std::string& cachePath) {
  ImageFile file;
  file.name = uniqueNameBeside(cachePath);
  // An anonymous file is named through /proc once it is written.
  if (::access("/proc/self/fd", X_OK) == 0) {
    file.fd = TPSystemCallTable().open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (file.fd >= 0) {
      file.anonymous = true;
      return file;
    }
    // Only a file system without anonymous files is a reason to go on.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return file;
  }
  file.fd = TPSystemCallTable().open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  file.named = file.fd >= 0;
  return file;
}

// The installed cache is read and replaced by its owner whatever the umask:
// a cache of mode 000 would pass for installed and be read by no one.
void makeOwnerReadWrite(int fd) {
  struct stat info;
  if (TPSystemCallTable().fstat(fd, &info) == 0 && (info.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
    ::fchmod(fd, (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
  }
}

// Gives the written anonymous file its name beside the cache.
bool nameImageFile(ImageFile& file, const std::string& cachePath) {
  char descriptorPath[64];
  std::snprintf(descriptorPath, sizeof descriptorPath, "/proc/self/fd/%d", file.fd);
  for (int attempt = 0; attempt < maxNamingAttempts; ++attempt) {
    if (TPSystemCallTable().link(descriptorPath, file.name.c_str()) == 0) {
      file.named = true;
      return true;
    }
    if (errno != EEXIST) return false;
    file.name = uniqueNameBeside(cachePath);
  }
  return false;
}

// Makes the rename itself durable; a failure here leaves the new cache in
// place all the same.
void flushDirectory(const std::string& directory) {
  int fd = TPSystemCallTable().open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  TPSystemCallTable().fsync(fd);
  TPSystemCallTable().close(fd);
}

int notInstalled(const ImageFile& file, const char* message) {
  if (file.named) TPSystemCallTable().unlink(file.name.c_str());
  TPLog("%s", message);
  return 1;
}

int notInstalled(const ImageFile& file, const char* message, const Failure& failure) {
  if (file.named) TPSystemCallTable().unlink(file.name.c_str());
  logSystemFailure(message, failure.path, failure.error);
  return 1;
}

}  // namespace

int installCache(const TPMutableData& image, const RunPaths& paths) {
  const char* const couldNotCreate = "offerscan: could not create cache file.";
  std::string directory = paths.servicesDirectory.fileSystemRepresentation();
  std::string cachePath = paths.cachePath.fileSystemRepresentation();
  ImageFile file = createImageFile(directory, cachePath);
  if (file.fd < 0) return notInstalled(file, couldNotCreate, {directory, errno});
  makeOwnerReadWrite(file.fd);
  Failure failure;
  auto failed = [&failure](const std::string& path) {
    if (failure.error == 0) failure = {path, errno};
    return false;
  };
  bool written = (image.writeToFileDescriptor(file.fd) || failed(cachePath)) &&
                 (TPSystemCallTable().fsync(file.fd) == 0 || failed(cachePath));
  if (written && file.anonymous) written = nameImageFile(file, cachePath) || failed(directory);
  written = (TPSystemCallTable().close(file.fd) == 0 || failed(cachePath)) && written;
  if (!written) return notInstalled(file, couldNotCreate, failure);
  // Looked at as late as can be: a run whose lock another run took over
  // leaves the cache to that run. (While this run holds its flock no other
  // run takes it; only a run that could not take its flock can lose it.)
  switch (lockState()) {
    case LockState::own:
      break;
    case LockState::takenOver:
      return notInstalled(file, "offerscan: lock taken over by another run; cache not installed.");
    case LockState::unknown:
      return notInstalled(file, "offerscan: can't stat lock file.", {paths.lockPath.fileSystemRepresentation(), errno});
  }
  if (TPSystemCallTable().rename(file.name.c_str(), cachePath.c_str()) != 0) {
    return notInstalled(file, couldNotCreate, {cachePath, errno});
  }
  flushDirectory(directory);
  return 0;
}
