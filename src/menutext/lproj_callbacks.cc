// SPDX-License-Identifier: MIT
#include "menutext/lproj_callbacks.h"

#include <cstdint>
#include <string>

#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "menutext/encoded_text.h"
#include "menutext/pair_lists.h"
#include "storage/tr_string_table.h"

namespace {

uint32_t insertCString(TPTextView text) {
  uint32_t offset = 0;
  TRStringTableInsertText(sTable, text, &offset);
  return offset;
}

}  // namespace

void addLprojMenuItemString(const TPString& language, TPTextView text) {
  uint32_t textOffset = 0;
  bool encoded = addEncodedStringToTable(sTable, text, textOffset);
  uint32_t languageOffset = insertCString(language);
  appendPair(encodedMenuItems, encodedMIcount, languageOffset, textOffset);
  if (!encoded) appendPair(menuItems, micount, languageOffset, textOffset);
}

void addLprojKeyEquivString(const TPString& language, TPTextView text) {
  uint32_t code = 0;
  bool encoded = encodedFirstChar(text, code);
  uint32_t languageOffset = insertCString(language);
  appendPair(encodedKeyEquivalents, encodedKEcount, languageOffset, code);
  if (!encoded) appendPair(keyEquivalents, kecount, languageOffset, code);
}

void oldAddLprojMenuItemString(const TPString& language, TPTextView text) {
  // Checked before anything is inserted, so a left-out pair leaves no string.
  if (!text.hasCString() || !TPTextView(language).hasCString()) return;
  uint32_t textOffset = insertCString(text);
  uint32_t languageOffset = insertCString(language);
  appendPair(menuItems, micount, languageOffset, textOffset);
}

void oldAddLprojKeyEquivString(const TPString& language, TPTextView text) {
  // The key is the first character only; what follows it does not matter.
  // An empty translation gives the C string's terminator: code 0.
  uint32_t code = text.empty() ? 0 : text[0];
  if (code > 0xFF || !TPTextView(language).hasCString()) return;
  uint32_t languageOffset = insertCString(language);
  appendPair(keyEquivalents, kecount, languageOffset, code);
}
