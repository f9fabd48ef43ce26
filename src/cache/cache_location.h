// SPDX-License-Identifier: MIT
// Where the user's installed cache lives, by the rules the program uses:
// the home directory, ~/.plinth/services, and the processor suffix.
#pragma once

#include <optional>
#include <string>

/// $HOME when set and not empty, else the password database's home
/// directory of the real user; none when neither exists.
std::optional<std::string> cacheHomeDirectory();

/// <home>/.plinth/services/.cache_4_0<suffix>; none without a home directory.
std::optional<std::string> installedCachePath();
