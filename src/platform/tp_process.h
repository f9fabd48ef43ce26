// SPDX-License-Identifier: MIT
// The process and its user: arguments, home directory, the per-user
// directory and the platform root.
#pragma once

#include <optional>
#include <vector>

#include "platform/tp_string.h"

class TPProcessInfo {
 public:
  static TPProcessInfo& processInfo();
  /// Records the argument vector; main calls it first.
  void setArguments(int argc, const char* const* argv);
  /// The full argument vector, program name first.
  const std::vector<TPString>& arguments() const { return arguments_; }

 private:
  std::vector<TPString> arguments_;
};

/// HOME when set and not empty, else the password database's home directory
/// of the real user, else none.
std::optional<TPString> TPHomeDirectory();
/// The home directory joined with ".plinth"; none without a home directory.
/// The user name and the flag do not change the result on this platform.
std::optional<TPString> TPPlinthDirectoryForUser(const TPString* userName, int flag);
/// TARN_ROOT when set and not empty, else "/".
TPString TPTarnRootDirectory();
