// SPDX-License-Identifier: MIT
#include "menutext/encoded_text.h"

#include <string>

bool addEncodedStringToTable(TRStringTable* table, TPTextView text, uint32_t& offset) {
  if (text.hasCString()) {
    TRStringTableInsertText(table, text, &offset);
    return false;
  }
  // The non-lossy form always exists: it escapes what ASCII cannot hold.
  std::string encoded =
      TPString().assign(text).dataUsingEncoding(TPNonLossyASCIIStringEncoding).value_or(std::string());
  TRStringTableInsertWithLength(table, encoded.data(), static_cast<int32_t>(encoded.size()), &offset);
  return true;
}

bool encodedFirstChar(TPTextView text, uint32_t& code) {
  if (text.empty()) {
    code = 0;
    return false;
  }
  // Only the first character counts: characters behind it that the
  // encoding cannot hold do not matter for the key. A character of the
  // default C string encoding is its own byte.
  code = text[0];
  return code > 0xFF;
}
