// SPDX-License-Identifier: MIT
#include "platform/tp_system_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int renameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a new hard link fails when the name is
  // taken, which is the same test made in one step. A directory cannot be
  // linked; a plain rename then replaces at most an empty directory.
  struct stat info;
  if (::lstat(from, &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) return ::rename(from, to);
  if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) return -1;
  return ::unlink(from);
}

int linkFollowing(const char* from, const char* to) { return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW); }

constexpr TPSystemCalls realCalls = {openFile, ::write, ::fsync, ::close, ::rename, renameNoReplace, linkFollowing,
                                     ::unlink, ::rmdir, ::mkdir, ::lstat, ::fstat, ::nanosleep};
TPSystemCalls table = realCalls;

}  // namespace

TPSystemCalls& TPSystemCallTable() { return table; }

void TPResetSystemCalls() { table = realCalls; }
