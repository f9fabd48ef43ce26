// SPDX-License-Identifier: MIT
// Opening a cache: read it into memory of the handle's own, check that copy
// once, keep what the queries need, and say why when it cannot be used; and
// telling whether the file at the path has been replaced since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "cache/cache_check.h"
#include "cache/cache_location.h"
#include "cache/offercache_handle.h"
#include "cache/offercache_report.h"

namespace {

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

offercache_status statusOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OFFERCACHE_NO_CACHE;
    case EACCES:
    case EPERM:
      return OFFERCACHE_NOT_PERMITTED;
    case EFBIG:
    case EOVERFLOW:
      return OFFERCACHE_TOO_LARGE;
    case ENOMEM:
      return OFFERCACHE_NO_MEMORY;
    default:
      return OFFERCACHE_IO_ERROR;
  }
}

// Reads up to size bytes from the start; the number read (fewer when the
// file shrank meanwhile: the check judges what was read), or -1.
ssize_t readWhole(int fd, uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Closes the descriptor whatever the way out, keeping errno.
struct Descriptor {
  int fd;
  ~Descriptor() {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
  }
};

// Says why a system call on the file failed; errno kept.
offercache_status systemFailure(const char* path, const char* what, int error, char* message, std::size_t messageSize) {
  reportMessage(message, messageSize, "%s: %s: %s", path, what, std::strerror(error));
  errno = error;
  return statusOfOpenError(error);
}

// Opens the file and looks at it: a regular file no larger than a cache may be.
offercache_status openCacheFile(const char* path, Descriptor& file, struct stat& status, char* message,
                                std::size_t messageSize) {
  // Non-blocking, so that a named pipe at the path cannot hang the caller.
  file.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
    return systemFailure(path, "cannot open", errno, message, messageSize);
  if (!S_ISREG(status.st_mode)) {
    reportMessage(message, messageSize, "%s: not a regular file", path);
    return OFFERCACHE_INVALID;
  }
  // The size is taken before any memory is given to the file, so a sparse
  // file of terabytes costs nothing.
  if (status.st_size > OFFERCACHE_MAX_FILE_SIZE) {
    reportMessage(message, messageSize, "%s: larger than %d bytes", path, OFFERCACHE_MAX_FILE_SIZE);
    return OFFERCACHE_TOO_LARGE;
  }
  return OFFERCACHE_OK;
}

offercache_status outOfMemory(const char* path, char* message, std::size_t messageSize) {
  reportMessage(message, messageSize, "%s: out of memory", path);
  return OFFERCACHE_NO_MEMORY;
}

// Reads the open file into memory the handle owns.
offercache_status readIntoHandle(offercache& cache, int fd, const struct stat& status, char* message,
                                 std::size_t messageSize) {
  const char* path = cache.path.c_str();
  cache.opened = cacheFileStateOf(status);
  if (status.st_size == 0) return OFFERCACHE_OK;
  std::size_t size = static_cast<std::size_t>(status.st_size);
  cache.bytes.reset(new (std::nothrow) uint8_t[size]);
  if (!cache.bytes) return outOfMemory(path, message, messageSize);
  ssize_t got = readWhole(fd, cache.bytes.get(), size);
  if (got < 0) {
    int error = errno;
    systemFailure(path, "cannot read", error, message, messageSize);
    return error == ENOMEM ? OFFERCACHE_NO_MEMORY : OFFERCACHE_IO_ERROR;
  }
  cache.file = std::span<const uint8_t>(cache.bytes.get(), static_cast<std::size_t>(got));
  return OFFERCACHE_OK;
}

// Checks the handle's copy against every rule of the format.
offercache_status checkHandle(offercache& cache, char* message, std::size_t messageSize) {
  const char* path = cache.path.c_str();
  std::optional<CacheProblem> problem;
  try {
    problem = checkCacheImage(cache.file);
  } catch (const std::bad_alloc&) {
    return outOfMemory(path, message, messageSize);
  }
  if (problem) {
    reportMessage(message, messageSize, "%s: invalid cache: %s (byte %zu)", path, problem->rule.c_str(),
                  problem->offset);
    return OFFERCACHE_INVALID;
  }
  readHeader(&cache);
  return OFFERCACHE_OK;
}

// The handle is built apart and published only when the copy passed.
offercache_status openPath(const char* path, offercache** out, char* message, std::size_t messageSize) {
  Descriptor file{-1};
  struct stat status {};
  offercache_status opened = openCacheFile(path, file, status, message, messageSize);
  if (opened != OFFERCACHE_OK) return opened;
  std::unique_ptr<offercache> cache(new (std::nothrow) offercache);
  if (!cache) return outOfMemory(path, message, messageSize);
  try {
    cache->path = path;
  } catch (const std::bad_alloc&) {
    return outOfMemory(path, message, messageSize);
  }
  offercache_status read = readIntoHandle(*cache, file.fd, status, message, messageSize);
  if (read != OFFERCACHE_OK) return read;
  offercache_status checked = checkHandle(*cache, message, messageSize);
  if (checked != OFFERCACHE_OK) return checked;
  *out = cache.release();
  return OFFERCACHE_OK;
}

}  // namespace

extern "C" {

offercache_status offercache_open_status(const char* path, offercache** cache, char* message, size_t message_size) {
  if (message != nullptr && message_size > 0) message[0] = '\0';
  if (cache == nullptr) {
    reportMessage(message, message_size, "no place for the handle");
    errno = EINVAL;
    return OFFERCACHE_IO_ERROR;
  }
  *cache = nullptr;
  if (path != nullptr) return openPath(path, cache, message, message_size);
  std::optional<std::string> installed;
  try {
    installed = installedCachePath();
  } catch (const std::bad_alloc&) {
    reportMessage(message, message_size, "out of memory");
    return OFFERCACHE_NO_MEMORY;
  }
  if (!installed) {
    reportMessage(message, message_size, "no home directory for the installed cache");
    return OFFERCACHE_NO_CACHE;
  }
  return openPath(installed->c_str(), cache, message, message_size);
}

offercache* offercache_open(const char* path, char* message, size_t message_size) {
  offercache* cache = nullptr;
  offercache_open_status(path, &cache, message, message_size);
  return cache;
}

void offercache_close(offercache* cache) { delete cache; }

const char* offercache_path(const offercache* cache) { return cache ? cache->path.c_str() : ""; }

int offercache_is_stale(const offercache* cache) {
  if (cache == nullptr) return 1;
  return cacheFileStateAt(cache->path.c_str()) == cache->opened ? 0 : 1;
}

const char* offercache_version(void) { return OFFERCACHE_VERSION; }

int offercache_format_version(void) { return static_cast<int>(cacheFormatVersion); }

}  // extern "C"
