// SPDX-License-Identifier: MIT
#include "cache/cache_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "cache/processor_suffix.h"

// An empty HOME counts as unset; only then is the password database asked, by the real user id
// from getuid.
std::optional<std::string> cacheHomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system suggests no size; 16384 bytes are used then.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd record {};
  struct passwd* found = nullptr;
  // A failed call, no record for the id, and an empty or missing home directory all give no home.
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::optional<std::string> installedCachePath() {
  std::optional<std::string> home = cacheHomeDirectory();
  if (!home) return std::nullopt;
  // Joined without doubled slashes, as the program joins paths.
  std::string path = *home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are stripped, but root stays "/": "/home/u//" gives "/home/u/.plinth/...",
  // "/" gives "/.plinth/...".
  if (path != "/") path += '/';
  return path + ".plinth/services/.cache_4_0" + processorSuffix;
}
