// SPDX-License-Identifier: MIT
// TPCharacterSet: a set of UTF-16 code units.
#pragma once

#include <vector>

#include "platform/tp_string.h"

class TPCharacterSet {
 public:
  static TPCharacterSet characterSetWithCharactersInString(const TPString& characters);
  bool characterIsMember(char16_t character) const;

 private:
  std::vector<char16_t> members_;  // sorted
};
