// SPDX-License-Identifier: MIT
// Reading a text file, decoded by its byte-order mark, into text of the
// width it needs.
#pragma once

#include <optional>
#include <string_view>

#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// The file's text: UTF-16 in the order of its byte-order mark, UTF-8 after
/// the UTF-8 mark (strictly decoded), otherwise ISO-8859-1 byte for byte.
/// None when the file cannot be read or does not decode.
std::optional<TPText> TPTextWithContentsOfFile(const TPString& path);

/// The same text of a file already open.
std::optional<TPText> TPTextWithContentsOfRegularFile(const TPRegularFile& file);

/// The same decoding of bytes already in memory; the mark is not part of the
/// text. None for UTF-16 with an odd number of bytes after its mark, or for
/// malformed UTF-8 after the UTF-8 mark.
std::optional<TPText> TPTextFromFileContents(std::string_view bytes);
