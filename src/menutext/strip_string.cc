// SPDX-License-Identifier: MIT
#include "menutext/strip_string.h"

#include <string>

std::u16string_view stripStringInto(TPTextView text, std::u16string& buffer) {
  // Longer keys are taken as they are: normalising is meant for short names.
  if (text.length() > strippedLengthLimit) return text.unitsInto(buffer);
  buffer.resize(text.length());
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.length(); ++i) {
    char16_t c = text[i];
    if (c > 0xFF) {
      // What the C string cannot hold raises as the conversion to it does.
      std::string bytes;
      text.cStringInto(bytes);
    }
    if (c == u' ' || c == u'\t') continue;
    buffer[length++] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return std::u16string_view(buffer).substr(0, length);
}

TPString stripString(TPTextView text) {
  std::u16string buffer;
  return TPString(std::u16string(stripStringInto(text, buffer)));
}
