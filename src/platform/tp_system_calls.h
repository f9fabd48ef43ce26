// The system calls through which the object library changes files. Tests
// replace entries to make the Nth write, flush or rename fail.
#pragma once

#include <cstddef>
#include <sys/types.h>

struct TPSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, std::size_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
};

/// The table in use; starts as the real calls.
TPSystemCalls& TPSystemCallTable();
/// Puts the real calls back.
void TPResetSystemCalls();
