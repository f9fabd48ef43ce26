// SPDX-License-Identifier: MIT
// Bytes of strings files in the encodings providers use.
#pragma once

#include <string>

/// text as UTF-16 after a byte-order mark, in little- or big-endian order.
inline std::string utf16File(const std::u16string& text, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

/// text as UTF-8 after the UTF-8 byte-order mark.
inline std::string utf8File(const std::string& utf8) { return "\xEF\xBB\xBF" + utf8; }
