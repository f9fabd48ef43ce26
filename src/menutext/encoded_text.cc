// SPDX-License-Identifier: MIT
#include "menutext/encoded_text.h"

#include <string>

bool addEncodedStringToTable(TRStringTable* table, const TPString& text, uint32_t& offset) {
  if (text.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) {
    TRStringTableInsertText(table, text.units(), &offset);
    return false;
  }
  // The non-lossy form always exists: it escapes what ASCII cannot hold.
  std::string encoded = text.dataUsingEncoding(TPNonLossyASCIIStringEncoding).value_or(std::string());
  TRStringTableInsertWithLength(table, encoded.data(), static_cast<int32_t>(encoded.size()), &offset);
  return true;
}

bool encodedFirstChar(const TPString& text, uint32_t& code) {
  if (text.empty()) {
    code = 0;
    return false;
  }
  // Only the first character is converted: characters behind it that the
  // encoding cannot hold do not matter for the key.
  TPString first = text.substringToIndex(1);
  if (first.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) {
    code = static_cast<unsigned char>(first.cString()[0]);
    return false;
  }
  code = text.characterAtIndex(0) & 0xFFFFu;
  return true;
}
