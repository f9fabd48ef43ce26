// SPDX-License-Identifier: MIT
// What tells one version of the file at a path from another, for the tests
// of whether a cache was replaced: installing renames a new file over the
// path (another inode); a file rewritten in place shows in its size or its
// modification time.
#pragma once

#include <sys/stat.h>

struct CacheFileState {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  bool operator==(const CacheFileState& other) const {
    return present == other.present && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

/// The state of the file that status describes.
inline CacheFileState cacheFileStateOf(const struct stat& status) {
  return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

/// The state of the file at path; not present when it cannot be examined.
inline CacheFileState cacheFileStateAt(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0) return CacheFileState{};
  return cacheFileStateOf(status);
}
