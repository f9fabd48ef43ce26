// SPDX-License-Identifier: MIT
// What the locale fuzz target does with one input: its lines are LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG (a missing line is an unset variable); the
// names they give are checked whatever the arrays' sizes. Shared with the
// corpus replay test.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cache/locale_languages.h"

namespace locale_fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline bool sameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace locale_fuzz

/// Returns how many names the variables give with room enough.
inline std::size_t fuzzLocaleLanguages(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= bytes.size() && lines.size() < 4;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    line.resize(std::strlen(line.c_str()));  // as the environment gives it: up to a NUL
    lines.push_back(line);
    start = end + 1;
  }
  auto variable = [&](std::size_t i) { return i < lines.size() ? lines[i].c_str() : nullptr; };
  LocaleVariables variables{variable(0), variable(1), variable(2), variable(3)};
  std::size_t most = 0;
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    for (std::size_t bufferSize : {std::size_t{0}, std::size_t{5}, std::size_t{17}, std::size_t{4096}}) {
      std::vector<const char*> names(capacity + 1, nullptr);
      std::vector<char> buffer(bufferSize + 1, '#');
      std::size_t count = languagesOfLocale(variables, names.data(), capacity, buffer.data(), bufferSize);
      locale_fuzz::require(count <= capacity && names[capacity] == nullptr && buffer[bufferSize] == '#');
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = std::strlen(names[i]);
        locale_fuzz::require(length >= 2);
        for (std::size_t k = 0; k < length; ++k) {
          char c = names[i][k];
          locale_fuzz::require((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                               c == ' ' || c == '-');
        }
        for (std::size_t j = 0; j < i; ++j) locale_fuzz::require(!locale_fuzz::sameIgnoringCase(names[i], names[j]));
      }
      if (count > most) most = count;
    }
  }
  return most;
}
