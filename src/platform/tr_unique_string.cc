// SPDX-License-Identifier: MIT
#include "platform/tr_unique_string.h"

#include <string>
#include <unordered_set>

namespace {

// Node-based: the strings never move once inserted.
std::unordered_set<std::string>& internedStrings() {
  static std::unordered_set<std::string> interned;
  return interned;
}

}  // namespace

const char* TRUniqueString(const char* string) { return internedStrings().emplace(string).first->c_str(); }

const char* TRExistingUniqueString(const char* string) {
  auto found = internedStrings().find(string);
  return found == internedStrings().end() ? nullptr : found->c_str();
}
