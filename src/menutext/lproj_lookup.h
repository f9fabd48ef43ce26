// SPDX-License-Identifier: MIT
// Looking a menu text up in the "ServicesMenu.strings" files of a provider's
// language directories.
#pragma once

#include <cstdint>

#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// Receives one translation: the language directory's name and the text.
using LProjCallback = void (*)(const TPString& language, TPTextView text);

/// Calls callback for every language directory of providerDir, in listing
/// order, whose strings file translates key. Stops once *count, read again
/// before each directory, is greater than pairListOfferLimit. The callback
/// keeps no view of the translation.
void parseLProj(TPTextView key, TPTextView providerDir, const int32_t* count, LProjCallback callback);
