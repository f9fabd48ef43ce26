// SPDX-License-Identifier: MIT
#include "platform/tp_character_set.h"

#include <algorithm>

TPCharacterSet TPCharacterSet::characterSetWithCharactersInString(const TPString& characters) {
  TPCharacterSet set;
  // Code units are copied one by one, so a surrogate pair adds two members; sorting and dropping
  // duplicates lets characterIsMember use binary_search.
  set.members_.assign(characters.units().begin(), characters.units().end());
  std::sort(set.members_.begin(), set.members_.end());
  set.members_.erase(std::unique(set.members_.begin(), set.members_.end()), set.members_.end());
  return set;
}

bool TPCharacterSet::characterIsMember(char16_t character) const {
  return std::binary_search(members_.begin(), members_.end(), character);
}
