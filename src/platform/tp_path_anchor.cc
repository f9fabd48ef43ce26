// SPDX-License-Identifier: MIT
#include "platform/tp_path_anchor.h"
#include "platform/tp_anchored_calls.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Anchor {
  uint64_t id;
  std::string directory;  // no slash at the end
  int fd;                 // O_PATH: enough to look names up, reads nothing
};

// Innermost last.
std::vector<Anchor> anchors;
uint64_t lastId = 0;
uint64_t anchoredLookups = 0;

// Where to look path up from: the innermost anchor whose directory is path
// or holds it, and path relative to it; else the path as it is. The anchor's
// own directory is its descriptor only when a link there would be followed
// anyway (selfFollows): the descriptor is what the link names.
struct Lookup {
  int fd;
  const char* path;
};

Lookup resolve(const char* path, bool selfFollows = true) {
  for (auto anchor = anchors.rbegin(); anchor != anchors.rend(); ++anchor) {
    const std::string& directory = anchor->directory;
    if (std::strncmp(path, directory.data(), directory.size()) != 0) continue;
    const char* rest = path + directory.size();
    if (*rest == '\0' || (rest[0] == '/' && rest[1] == '\0')) {
      if (!selfFollows) break;
      ++anchoredLookups;
      return {anchor->fd, "."};
    }
    if (*rest != '/') continue;
    // Further slashes leave an absolute path, which openat looks up whole.
    ++anchoredLookups;
    return {anchor->fd, rest + 1};
  }
  return {AT_FDCWD, path};
}

}  // namespace

TPPathAnchor::TPPathAnchor(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // The root and the empty path gain nothing.
  if (directory.empty() || directory == "/") return;
  int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  try {
    anchors.push_back({++lastId, std::move(directory), fd});
  } catch (...) {
    ::close(fd);
    throw;
  }
  id_ = lastId;
}

TPPathAnchor::~TPPathAnchor() {
  if (id_ == 0) return;
  // Gone already when the anchors were reset meanwhile.
  auto anchor = std::find_if(anchors.begin(), anchors.end(), [&](const Anchor& a) { return a.id == id_; });
  if (anchor == anchors.end()) return;
  ::close(anchor->fd);
  anchors.erase(anchor);
}

int TPAnchoredOpen(const char* path, int flags) {
  Lookup lookup = resolve(path);
  return ::openat(lookup.fd, lookup.path, flags);
}

int TPAnchoredStat(const char* path, struct stat* info, bool followLink) {
  Lookup lookup = resolve(path, followLink);
  return ::fstatat(lookup.fd, lookup.path, info, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
}

int TPAnchoredAccess(const char* path, int mode) {
  Lookup lookup = resolve(path);
  return ::faccessat(lookup.fd, lookup.path, mode, 0);
}

uint64_t TPAnchoredLookupCount() { return anchoredLookups; }

void TPResetPathAnchors() {
  for (const Anchor& anchor : anchors) ::close(anchor.fd);
  anchors.clear();
  anchoredLookups = 0;
}
