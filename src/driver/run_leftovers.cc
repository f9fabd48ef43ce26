// SPDX-License-Identifier: MIT
#include "driver/run_leftovers.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_system_calls.h"

namespace {

// The process id in a name of the form base + ".<pid>-<16 hex digits>", or
// 0 when name is not of that form.
pid_t ownerOf(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || name.size() < base.size() + 1 || name[base.size()] != '.') return 0;
  std::string_view rest = name.substr(base.size() + 1);
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() - dash - 1 != 16) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return static_cast<pid_t>(pid);
}

// Gone: no process has the id. One that exists, or that this user may not
// signal, may still be the run that made the file.
bool isGone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void removeLeftovers(const RunPaths& paths, bool verbose) {
  std::optional<std::vector<TPString>> names;
  try {
    names = TPFileManager::defaultManager().directoryContentsAtPath(paths.servicesDirectory);
  } catch (const TPException&) {
    return;  // out of descriptors: the search will say so
  }
  if (!names) return;
  std::string cacheName = paths.cachePath.lastPathComponent().fileSystemRepresentation();
  std::string lockName = paths.lockPath.lastPathComponent().fileSystemRepresentation();
  for (const TPString& name : *names) {
    std::string bytes = name.fileSystemRepresentation();
    pid_t owner = ownerOf(bytes, cacheName);
    if (owner == 0) owner = ownerOf(bytes, lockName);
    if (!isGone(owner)) continue;
    std::string path = paths.servicesDirectory.stringByAppendingPathComponent(name).fileSystemRepresentation();
    // A lock moved aside by an earlier version may be a directory; only an
    // empty one goes.
    struct stat info;
    if (TPSystemCallTable().lstat(path.c_str(), &info) != 0) continue;
    int removed =
        S_ISDIR(info.st_mode) ? TPSystemCallTable().rmdir(path.c_str()) : TPSystemCallTable().unlink(path.c_str());
    if (removed == 0 && verbose) TPLog("offerscan: removed %s, left by a run that is gone.", path.c_str());
  }
}
