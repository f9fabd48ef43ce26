// SPDX-License-Identifier: MIT
// The languages of ISO 639-1 by their common English names: providers name
// their translations both ways ("French.lproj", "fr.lproj").
#pragma once

#include <string_view>

/// The English name of a two-letter language code ("fr" gives "French"),
/// matched without regard to ASCII case; null for a code not in the table.
const char* englishLanguageName(std::string_view code);
