// SPDX-License-Identifier: MIT
#include "platform/tr_unique_string.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/tp_view_hash.h"

namespace {

// Node-based: the strings never move once inserted.
// Looked up by any view of the characters, so that a lookup makes no string.
std::unordered_set<std::string, TPViewHash<char>, std::equal_to<>>& internedStrings() {
  static std::unordered_set<std::string, TPViewHash<char>, std::equal_to<>> interned;
  return interned;
}

}  // namespace

const char* TRUniqueString(const char* string) { return internedStrings().emplace(string).first->c_str(); }

const char* TRExistingUniqueString(const char* string) {
  auto found = internedStrings().find(std::string_view(string));
  return found == internedStrings().end() ? nullptr : found->c_str();
}
