#include "menutext/pair_lists.h"

#include "entries/service_entry.h"

static_assert(pairListMaxWords + 1 == pairListCapacity);

void appendPair(uint32_t* list, int32_t& count, uint32_t first, uint32_t second) {
  // The encoded lists grow on every call while the callers' stop rules count
  // only the plain lists, so a full list is an expected case here.
  if (count < 0 || count > pairListMaxWords - 2) return;
  list[count++] = first;
  list[count++] = second;
}
