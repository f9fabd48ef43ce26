// SPDX-License-Identifier: MIT
// Opening a cache: map it read-only, check it once, keep what the queries
// need; and telling whether the file at the path has been replaced since.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "cache/cache_check.h"
#include "cache/cache_location.h"
#include "cache/offercache_handle.h"

namespace {

void report(char* message, std::size_t size, const char* format, ...) {
  if (message == nullptr || size == 0) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, size, format, arguments);
  va_end(arguments);
}

void unmap(offercache* cache) {
  if (!cache->file.empty()) {
    ::munmap(const_cast<uint8_t*>(cache->file.data()), cache->file.size());
  }
}

void readHeader(offercache* cache) {
  std::span<const uint8_t> file = cache->file;
  if (file.empty()) return;
  cache->entryCount = readBigEndian32(file, headerAt::entryCount);
  cache->stringsOffset = readBigEndian32(file, headerAt::stringsOffset);
  cache->stringsSize = readBigEndian32(file, headerAt::stringsSize);
  cache->listsOffset = readBigEndian32(file, headerAt::listsOffset);
  cache->listWords = readBigEndian32(file, headerAt::listWords);
  cache->headCount = readBigEndian32(file, headerAt::headCount);
  cache->headsOffset = readBigEndian32(file, headerAt::headsOffset);
}

// The handle is built apart and published only when the file passed.
offercache* openPath(const char* path, char* message, std::size_t messageSize) {
  // Non-blocking, so that a named pipe at the path cannot hang the caller.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    report(message, messageSize, "%s: cannot open: %s", path, std::strerror(errno));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    report(message, messageSize, "%s: not a regular file", path);
    ::close(fd);
    return nullptr;
  }
  offercache* cache = new (std::nothrow) offercache;
  if (cache == nullptr) {
    report(message, messageSize, "%s: out of memory", path);
    ::close(fd);
    return nullptr;
  }
  try {
    cache->path = path;
  } catch (...) {
    delete cache;
    ::close(fd);
    report(message, messageSize, "%s: out of memory", path);
    return nullptr;
  }
  cache->device = status.st_dev;
  cache->inode = status.st_ino;
  cache->size = status.st_size;
  cache->modified = status.st_mtim;
  if (status.st_size > 0) {
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      report(message, messageSize, "%s: cannot map: %s", path, std::strerror(errno));
      ::close(fd);
      delete cache;
      return nullptr;
    }
    cache->file = std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), static_cast<std::size_t>(status.st_size));
  }
  ::close(fd);
  std::optional<CacheProblem> problem;
  try {
    problem = checkCacheImage(cache->file);
  } catch (const std::bad_alloc&) {
    problem = CacheProblem{"out of memory while checking", 0};
  }
  if (problem) {
    report(message, messageSize, "%s: invalid cache: %s (byte %zu)", path, problem->rule.c_str(), problem->offset);
    unmap(cache);
    delete cache;
    return nullptr;
  }
  readHeader(cache);
  return cache;
}

}  // namespace

extern "C" {

offercache* offercache_open(const char* path, char* message, size_t message_size) {
  if (message != nullptr && message_size > 0) message[0] = '\0';
  if (path != nullptr) return openPath(path, message, message_size);
  std::optional<std::string> installed;
  try {
    installed = installedCachePath();
  } catch (...) {
  }
  if (!installed) {
    report(message, message_size, "no home directory for the installed cache");
    return nullptr;
  }
  return openPath(installed->c_str(), message, message_size);
}

void offercache_close(offercache* cache) {
  if (cache == nullptr) return;
  unmap(cache);
  delete cache;
}

const char* offercache_path(const offercache* cache) { return cache->path.c_str(); }

int offercache_is_stale(const offercache* cache) {
  struct stat status {};
  if (::stat(cache->path.c_str(), &status) != 0) return 1;
  // Installing renames a new file over the path: another inode. A file
  // rewritten in place shows in its size or modification time.
  return status.st_dev != cache->device || status.st_ino != cache->inode || status.st_size != cache->size ||
                 status.st_mtim.tv_sec != cache->modified.tv_sec || status.st_mtim.tv_nsec != cache->modified.tv_nsec
             ? 1
             : 0;
}

}  // extern "C"
