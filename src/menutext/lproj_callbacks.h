// SPDX-License-Identifier: MIT
// What parseLProj does with one translation: append a pair to the lists of
// the entry under construction. The text of a title enters the string table
// before the language.
#pragma once

#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// Property-list route: the pair goes to the encoded list, and to the plain
/// list when the default C string encoding holds the text.
void addLprojMenuItemString(const TPString& language, TPTextView text);
void addLprojKeyEquivString(const TPString& language, TPTextView text);

/// Request-section route: the pair goes to the plain list only, as C
/// strings. A translation whose title (or whose key character) the default
/// C string encoding cannot hold has no plain form and is left out.
void oldAddLprojMenuItemString(const TPString& language, TPTextView text);
void oldAddLprojKeyEquivString(const TPString& language, TPTextView text);
