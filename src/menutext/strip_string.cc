#include "menutext/strip_string.h"

#include <string>

TPString stripString(const TPString& text) {
  // Longer keys are taken as they are: normalising is meant for short names.
  if (text.length() > 127) return text;
  std::string stripped;
  for (char byte : text.cString()) {
    if (byte == ' ' || byte == '\t') continue;
    stripped += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
  }
  return TPString::stringWithCString(stripped);
}
