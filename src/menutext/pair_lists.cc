// SPDX-License-Identifier: MIT
#include "menutext/pair_lists.h"

#include "entries/service_entry.h"

void appendPair(uint32_t* list, int32_t& count, uint32_t first, uint32_t second) {
  // A 0 word inside a list ends it for every reader of the cache, and hides
  // the pairs after it: a pair without a language, a text or a key code
  // (an empty language key, a language that strips to nothing, an empty
  // translation) is no pair.
  if (first == 0 || second == 0) return;
  // The encoded lists grow on every call while the callers' stop rules count
  // only the plain lists, so a full list is an expected case here.
  if (count < 0 || count > pairListMaxWords - 2) return;
  list[count++] = first;
  list[count++] = second;
}
