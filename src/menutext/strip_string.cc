// SPDX-License-Identifier: MIT
#include "menutext/strip_string.h"

#include <string>

std::u16string_view stripStringInto(std::u16string_view text, std::u16string& buffer) {
  // Longer keys are taken as they are: normalising is meant for short names.
  if (text.length() > strippedLengthLimit) return text;
  buffer.resize(text.size());
  std::size_t length = 0;
  for (char16_t c : text) {
    // What the C string cannot hold raises as the conversion to it does.
    if (c > 0xFF) TPString(std::u16string(text)).cString();
    if (c == u' ' || c == u'\t') continue;
    buffer[length++] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return std::u16string_view(buffer).substr(0, length);
}

TPString stripString(std::u16string_view text) {
  std::u16string buffer;
  return TPString(std::u16string(stripStringInto(text, buffer)));
}

TPString stripString(const TPString& text) {
  if (text.length() > strippedLengthLimit) return text;
  return stripString(std::u16string_view(text.units()));
}
