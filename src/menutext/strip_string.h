// SPDX-License-Identifier: MIT
// Normalisation of dictionary keys and language names.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// The longest text normalised; a longer one is taken as it stands.
inline constexpr std::size_t strippedLengthLimit = 127;

/// text without its spaces and tabs and with A-Z lowered; a text longer than
/// 127 characters comes back unchanged. Works on the C string, so a shorter
/// text with a character above U+00FF raises TPCharacterConversionException.
/// A string, or a property-list key read where the list holds it.
TPString stripString(TPTextView text);
/// The same written into buffer, whose memory the next text uses again; the
/// result views buffer.
std::u16string_view stripStringInto(TPTextView text, std::u16string& buffer);
