// SPDX-License-Identifier: MIT
// Menu item titles and key equivalents of a services property list, per
// language, in the plain and encoded pair lists of the entry under
// construction.
#pragma once

#include "entries/service_entry.h"
#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// Adds title for language to the menu-title lists (nothing for an empty
/// title). Unless language is "default", also adds the title's translations
/// from the "lproj" directories of providerDir, when that is given.
void addMenuItem(const TRRMEntry* entry, TPTextView language, TPTextView title, const TPString* providerDir);

/// Adds the first character of keyText for language to the key-equivalent
/// lists (nothing when its code is 0), and likewise its translations.
/// entry is not read.
void addKeyEquivalent(const TRRMEntry* entry, TPTextView language, TPTextView keyText, const TPString* providerDir);

/// The string-table offset of a language name, its blanks dropped and A-Z
/// lowered; each name as written is looked up once per run.
uint32_t insertLanguage(TPTextView written);
/// Forgets the languages remembered for the run (resetMenuText calls it).
void resetMenuStrings();
