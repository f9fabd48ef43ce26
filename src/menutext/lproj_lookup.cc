// SPDX-License-Identifier: MIT
#include "menutext/lproj_lookup.h"

#include <memory>

#include "entries/service_entry.h"
#include "menutext/lproj_strings.h"

void parseLProj(TPTextView key, TPTextView providerDir, const int32_t* count, LProjCallback callback) {
  // A full list needs no strings file at all.
  if (*count > pairListOfferLimit) return;
  std::shared_ptr<const LProjStringsList> languages = lprojStringsOfProvider(providerDir);
  // Directories without a strings table make no call and so cannot move the
  // count: testing it before each table is testing it before each entry.
  for (const LProjStrings& strings : *languages) {
    if (*count > pairListOfferLimit) return;
    TPObjectRef text = strings.table.objectForKey(key);
    // A translation that is no string (an array, say) is no translation.
    if (!text || !text->isString()) continue;
    callback(strings.language, text->text());
  }
}
