#include "platform/tr_unique_string.h"

#include <string>
#include <unordered_set>

const char* TRUniqueString(const char* string) {
  // Node-based: the strings never move once inserted.
  static std::unordered_set<std::string> interned;
  return interned.emplace(string).first->c_str();
}
