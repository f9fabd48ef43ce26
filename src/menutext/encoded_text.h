// SPDX-License-Identifier: MIT
// The plain and encoded forms of menu titles and key characters: plain when
// the default C string encoding holds the text, encoded otherwise.
#pragma once

#include <cstdint>

#include "platform/tp_string.h"
#include "platform/tp_text.h"
#include "storage/tr_string_table.h"

/// Inserts text into table: its C string when the default C string encoding
/// holds it (returns false), else its non-lossy 7-bit form (returns true).
/// offset receives the stored string's offset.
bool addEncodedStringToTable(TRStringTable* table, TPTextView text, uint32_t& offset);

/// The key character of text: the byte of its first character in the default
/// C string encoding (returns false), or that character's 16-bit code when
/// the encoding cannot hold it (returns true). An empty text gives code 0.
bool encodedFirstChar(TPTextView text, uint32_t& code);
