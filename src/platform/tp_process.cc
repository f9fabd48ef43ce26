// SPDX-License-Identifier: MIT
#include "platform/tp_process.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

namespace {

// Treats an unset variable and an empty one alike, so callers fall back in both cases.
std::optional<TPString> nonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return TPString::stringWithCString(value);
}

}  // namespace

TPProcessInfo& TPProcessInfo::processInfo() {
  // A function-local static: one instance per process, built on the first call and shared by every
  // caller.
  static TPProcessInfo info;
  return info;
}

void TPProcessInfo::setArguments(int argc, const char* const* argv) {
  // Clearing first makes a second call replace the recorded arguments instead of appending to
  // them.
  arguments_.clear();
  for (int i = 0; i < argc; ++i) arguments_.push_back(TPString::stringWithCString(argv[i]));
}

std::optional<TPString> TPHomeDirectory() {
  if (auto home = nonEmptyEnvironment("HOME")) return home;
  // Falls back to the real user's password entry; a missing entry or a null or empty directory
  // yields none.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir) {
    return TPString::stringWithCString(entry->pw_dir);
  }
  return std::nullopt;
}

std::optional<TPString> TPPlinthDirectoryForUser(const TPString* /*userName*/, int /*flag*/) {
  std::optional<TPString> home = TPHomeDirectory();
  if (!home) return std::nullopt;
  return home->stringByAppendingPathComponent(TPString(".plinth"));
}

// An empty TARN_ROOT counts as unset and gives "/".
TPString TPTarnRootDirectory() { return nonEmptyEnvironment("TARN_ROOT").value_or(TPString("/")); }
