// SPDX-License-Identifier: MIT
// The system calls through which the program changes files, looks at the
// files it shares with other runs, locks them, lists directories and waits.
// Tests replace entries to make the Nth write, flush, rename or listing
// fail, or to stop a run before each call.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <cstddef>

struct TPSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, std::size_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  /// Renames from onto to, replacing what is there.
  int (*rename)(const char* from, const char* to);
  /// Makes a new name to for the file that from names, following from when
  /// it is a symbolic link (as "/proc/self/fd/N" is); fails with EEXIST when
  /// something is at to.
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*rmdir)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  /// Examines the file at path itself, never what a symbolic link names.
  int (*lstat)(const char* path, struct stat* info);
  int (*fstat)(int fd, struct stat* info);
  int (*nanosleep)(const struct timespec* duration, struct timespec* remaining);
  /// An advisory lock on the open file, flock(2).
  int (*flock)(int fd, int operation);
  /// Reads directory entries, getdents64(2).
  ssize_t (*getdents64)(int fd, void* buffer, std::size_t length);
  /// Reads a file's bytes at an offset, pread(2).
  ssize_t (*pread)(int fd, void* buffer, std::size_t length, off_t offset);
};

/// The table in use; starts as the real calls.
TPSystemCalls& TPSystemCallTable();
/// Puts the real calls back.
void TPResetSystemCalls();
