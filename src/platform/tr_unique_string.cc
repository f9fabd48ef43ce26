// SPDX-License-Identifier: MIT
#include "platform/tr_unique_string.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

// Looked up by any view of the characters, so that a lookup makes no string.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Node-based: the strings never move once inserted.
std::unordered_set<std::string, ViewHash, std::equal_to<>>& internedStrings() {
  static std::unordered_set<std::string, ViewHash, std::equal_to<>> interned;
  return interned;
}

}  // namespace

const char* TRUniqueString(const char* string) { return internedStrings().emplace(string).first->c_str(); }

const char* TRExistingUniqueString(const char* string) {
  auto found = internedStrings().find(std::string_view(string));
  return found == internedStrings().end() ? nullptr : found->c_str();
}
