// SPDX-License-Identifier: MIT
// The strings tables of a provider's language directories: each
// "ServicesMenu.strings" read and parsed once while the provider is read.
#pragma once

#include <memory>
#include <vector>

#include "platform/tp_file_manager.h"
#include "platform/tp_object.h"
#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// One language directory whose strings file parsed to a dictionary.
struct LProjStrings {
  TPString language;  // the directory's name without ".lproj", as it is
  TPObject table;     // a dictionary: menu text to translation
};
using LProjStringsList = std::vector<LProjStrings>;

/// The language directories of providerDir that have a readable, well-formed
/// strings file, in listing order. The lists of the latest provider directory
/// and of the directories that hold it are kept, on the assumption that the
/// files do not change while the run reads them: a bundle's are read once,
/// and a search directory's once for all the plain files in it, however
/// many bundles lie between them.
std::shared_ptr<const LProjStringsList> lprojStringsOfProvider(TPTextView providerDir);

/// Tells the lookup what a listing of directory found, in listing order: the
/// search lists each search directory once, and the language directories
/// among its names serve the providers in it without a listing of their
/// own. A later call replaces the one before.
void noteDirectoryListing(const TPString& directory, const std::vector<TPDirectoryEntry>& entries);

/// Forgets the kept strings tables, the noted listing and the languages
/// remembered for the run.
void resetMenuText();
