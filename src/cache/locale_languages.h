// SPDX-License-Identifier: MIT
// The user's languages from the POSIX locale variables, as the names a
// cache's titles are stored under.
#pragma once

#include <cstddef>

/// The variables as the environment gives them; null for unset.
struct LocaleVariables {
  const char* language = nullptr;  // LANGUAGE
  const char* lcAll = nullptr;
  const char* lcMessages = nullptr;
  const char* lang = nullptr;
};

/// What offercache_user_languages gives for these variables: stores names
/// while both arrays have room and returns how many it stored.
std::size_t languagesOfLocale(const LocaleVariables& variables, const char** languages, std::size_t capacity,
                              char* buffer, std::size_t bufferSize);
