// The strings tables of a provider's language directories: each
// "ServicesMenu.strings" read and parsed once while the provider is read.
#pragma once

#include <memory>
#include <vector>

#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// One language directory whose strings file parsed to a dictionary.
struct LProjStrings {
  TPString language;   // the directory's name without ".lproj", as it is
  TPObjectRef table;   // a dictionary: menu text to translation
};
using LProjStringsList = std::vector<LProjStrings>;

/// The language directories of providerDir that have a readable, well-formed
/// strings file, in listing order. The list of the latest provider directory
/// is kept, on the assumption that a provider's files do not change while
/// the run reads it.
std::shared_ptr<const LProjStringsList> lprojStringsOfProvider(const TPString& providerDir);

/// Forgets the kept strings tables.
void resetMenuText();
