// SPDX-License-Identifier: MIT
// Menu item titles and key equivalents of a services property list, per
// language, in the plain and encoded pair lists of the entry under
// construction.
#pragma once

#include "entries/service_entry.h"
#include "platform/tp_string.h"

/// Adds title for language to the menu-title lists (nothing for an empty
/// title). Unless language is "default", also adds the title's translations
/// from the "lproj" directories of providerDir, when that is given; they
/// are looked up through translation, the caller's string used again.
void addMenuItem(const TRRMEntry* entry, const TPString& language, const TPString& title, const TPString* providerDir,
                 TPString& translation);

/// Adds the first character of keyText for language to the key-equivalent
/// lists (nothing when its code is 0), and likewise its translations.
/// entry is not read.
void addKeyEquivalent(const TRRMEntry* entry, const TPString& language, const TPString& keyText,
                      const TPString* providerDir, TPString& translation);

/// Forgets the languages remembered for the run (resetMenuText calls it).
void resetMenuStrings();
