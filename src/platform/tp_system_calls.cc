// SPDX-License-Identifier: MIT
#include "platform/tp_system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

// These wrappers give open, linkat and getdents64 the exact shapes of the table's function
// pointers. The link entry follows a symbolic link at from through AT_SYMLINK_FOLLOW.
int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int linkFollowing(const char* from, const char* to) {
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

ssize_t readDirectory(int fd, void* buffer, std::size_t length) { return ::getdents64(fd, buffer, length); }

// Initialization is positional, so this order must match the fields of TPSystemCalls. The constant
// copy lets TPResetSystemCalls undo a test's replacements.
constexpr TPSystemCalls realCalls = {openFile,      ::write,     ::fsync, ::close,       ::rename,
                                     linkFollowing, ::unlink,    ::rmdir, ::mkdir,       ::lstat,
                                     ::fstat,       ::nanosleep, ::flock, readDirectory, ::pread};
TPSystemCalls table = realCalls;

}  // namespace

TPSystemCalls& TPSystemCallTable() { return table; }

void TPResetSystemCalls() { table = realCalls; }
