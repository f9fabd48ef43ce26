// Reading a text file into a TPString, decoded by its byte-order mark.
#pragma once

#include <optional>

#include "platform/tp_string.h"

/// The file's text: UTF-16 in the order of its byte-order mark, UTF-8 after
/// the UTF-8 mark (strictly decoded), otherwise ISO-8859-1 byte for byte.
/// None when the file cannot be read or does not decode.
std::optional<TPString> TPStringWithContentsOfFile(const TPString& path);
