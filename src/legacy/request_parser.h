// SPDX-License-Identifier: MIT
// The keyword lines of a request text: one line at a time applied to the
// entry under construction.
#pragma once

#include "entries/service_entry.h"

/// Reads the line that starts at text (the text ends at end, at the first
/// NUL or wherever end says, whichever comes first), applies it to entry and
/// returns where the following line starts. startSeen is set to 1 when the
/// line opens an entry ("Message", "Spell Checker", "Filter", "Print
/// Filter"); such a line is left unread (text is returned) when acceptStart
/// is 0. providerDir, when given, resolves relative executable paths and is
/// searched for localised menu strings. Returns null for a null text and
/// text itself when it is at a NUL byte or at end.
const char* getAttribute(const char* text, const char* end, TRRMEntry* entry, int* startSeen, int acceptStart,
                         const char* providerDir);
