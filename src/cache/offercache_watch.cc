// SPDX-License-Identifier: MIT
// Change notification: one inotify descriptor that watches the cache's
// directory (a run installs by renaming a new file into it), or, while that
// directory does not exist, the nearest directory above it that does, moving
// down as the path is created. Whether the cache changed is decided by the
// file itself (its identity, size and time against the last drain), so a
// wake-up for another file of the directory, a lost event or a queue
// overflow never gives a wrong answer.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "cache/cache_file_state.h"
#include "cache/cache_location.h"
#include "cache/offercache.h"
#include "cache/offercache_report.h"

namespace {

constexpr uint32_t directoryEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Above the directory only the way down matters.
constexpr uint32_t ancestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct offercache_watch {
  int fd = -1;
  int watched = -1;                 // the watch descriptor in force, or -1
  bool atDirectory = false;         // watching the cache's directory itself
  std::string path;                 // the cache file
  std::string directory;            // its directory
  std::unique_ptr<char[]> scratch;  // a prefix of directory: no allocation while draining
  CacheFileState last;              // the file at the path as last seen; not present when there was none
};

namespace {

// The directory above prefix (held in scratch with its length), in place;
// false at the top ("/" or ".").
bool up(char* scratch, std::size_t& length) {
  if ((length == 1 && (scratch[0] == '/' || scratch[0] == '.'))) return false;
  while (length > 0 && scratch[length - 1] == '/') --length;  // trailing slashes
  while (length > 0 && scratch[length - 1] != '/') --length;  // the last name
  while (length > 1 && scratch[length - 1] == '/') --length;  // the slash before it
  if (length == 0) {
    scratch[0] = '.';  // a relative path's top
    length = 1;
  }
  scratch[length] = '\0';
  return true;
}

// Watches the deepest existing directory of the cache's path. A directory
// created just after the watch above it was added is seen by looking again.
bool establish(offercache_watch* w) {
  if (w->watched >= 0) ::inotify_rm_watch(w->fd, w->watched);  // may be gone already
  w->watched = -1;
  w->atDirectory = false;
  char* scratch = w->scratch.get();
  for (int round = 0;; ++round) {
    std::size_t length = w->directory.size(), deeper = 0;
    std::memcpy(scratch, w->directory.c_str(), length + 1);
    for (;;) {
      bool deepest = length == w->directory.size() && deeper == 0;
      int wd = ::inotify_add_watch(w->fd, scratch, deepest ? directoryEvents : ancestorEvents);
      if (wd >= 0) {
        w->watched = wd;
        w->atDirectory = deepest;
        break;
      }
      if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return false;
      deeper = length;
      if (!up(scratch, length)) return false;
    }
    // Watching above: did the way down appear before the watch was in
    // place? Then go down now. A path that keeps changing is left to the
    // watch above, which still wakes.
    if (w->atDirectory || round == 8) return true;
    std::memcpy(scratch, w->directory.c_str(), deeper);
    scratch[deeper] = '\0';
    struct stat status {};
    if (::stat(scratch, &status) != 0 || !S_ISDIR(status.st_mode)) return true;
    ::inotify_rm_watch(w->fd, w->watched);
    w->watched = -1;
  }
}

}  // namespace

extern "C" {

offercache_watch* offercache_watch_open(const char* path, char* message, size_t message_size) {
  if (message != nullptr && message_size > 0) message[0] = '\0';
  std::unique_ptr<offercache_watch> w(new (std::nothrow) offercache_watch);
  if (!w) {
    reportMessage(message, message_size, "out of memory");
    return nullptr;
  }
  try {
    if (path != nullptr) {
      w->path = path;
    } else {
      std::optional<std::string> installed = installedCachePath();
      if (!installed) {
        reportMessage(message, message_size, "no home directory for the installed cache");
        return nullptr;
      }
      w->path = *installed;
    }
    std::size_t slash = w->path.rfind('/');
    if (slash == std::string::npos) {
      w->directory.assign(1, '.');  // not = ".": g++ 12 at -O3 misreads that copy as overlapping
    } else {
      w->directory = w->path.substr(0, slash == 0 ? 1 : slash);
    }
    w->scratch.reset(new char[w->directory.size() + 2]);
  } catch (const std::bad_alloc&) {
    reportMessage(message, message_size, "out of memory");
    return nullptr;
  }
  if (w->path.empty() || w->path.back() == '/') {
    reportMessage(message, message_size, "%s: no file name", w->path.c_str());
    errno = EINVAL;
    return nullptr;
  }
  w->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w->fd < 0) {
    reportMessage(message, message_size, "%s: cannot watch: %s", w->path.c_str(), std::strerror(errno));
    return nullptr;
  }
  if (!establish(w.get())) {
    int error = errno;
    reportMessage(message, message_size, "%s: cannot watch: %s", w->path.c_str(), std::strerror(error));
    ::close(w->fd);
    errno = error;
    return nullptr;
  }
  w->last = cacheFileStateAt(w->path.c_str());
  return w.release();
}

int offercache_watch_fd(const offercache_watch* watch) { return watch ? watch->fd : -1; }

int offercache_watch_drain(offercache_watch* watch) {
  if (watch == nullptr) {
    errno = EINVAL;
    return -1;
  }
  bool moveWatch = false;
  alignas(struct inotify_event) char events[4096];
  for (;;) {
    ssize_t got = ::read(watch->fd, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) return -1;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) moveWatch = true;
      if (event->wd != watch->watched) continue;
      // The watched directory went away, or (above the cache's directory)
      // something was created in it: look for the deepest directory again.
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) moveWatch = true;
      if (!watch->atDirectory && (event->mask & (IN_CREATE | IN_MOVED_TO))) moveWatch = true;
    }
  }
  if ((moveWatch || watch->watched < 0) && !establish(watch)) return -1;
  CacheFileState now = cacheFileStateAt(watch->path.c_str());
  if (now == watch->last) return 0;
  watch->last = now;
  return 1;
}

void offercache_watch_close(offercache_watch* watch) {
  if (watch == nullptr) return;
  if (watch->fd >= 0) ::close(watch->fd);
  delete watch;
}

}  // extern "C"
