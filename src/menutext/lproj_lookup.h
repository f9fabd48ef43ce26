// SPDX-License-Identifier: MIT
// Looking a menu text up in the "ServicesMenu.strings" files of a provider's
// language directories.
#pragma once

#include <cstdint>

#include "platform/tp_string.h"

/// Receives one translation: the language directory's name and the text.
using LProjCallback = void (*)(const TPString& language, const TPString& text);

/// Calls callback for every language directory of providerDir, in listing
/// order, whose strings file translates key. Stops once *count, read again
/// before each directory, is greater than pairListOfferLimit. Each
/// translation reaches the callback in translation, the caller's string used
/// again for each; the callback keeps no view of it.
void parseLProj(const TPString& key, const TPString& providerDir, const int32_t* count, LProjCallback callback,
                TPString& translation);
