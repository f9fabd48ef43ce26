// SPDX-License-Identifier: MIT
#include "menutext/menu_strings.h"

#include <string>
#include <string_view>

#include "entries/run_state.h"
#include "menutext/encoded_text.h"
#include "menutext/lproj_callbacks.h"
#include "menutext/lproj_lookup.h"
#include "menutext/pair_lists.h"
#include "menutext/strip_string.h"
#include "platform/tp_view_hash.h"
#include "storage/tr_string_table.h"

namespace {

// The language test uses the name as given, lowered but not stripped. Of
// the letters of ISO-8859-1, only A to Z lower to the letters of "default".
bool isDefaultLanguage(TPTextView language) {
  constexpr std::string_view defaultLanguage = "default";
  if (language.length() != defaultLanguage.size()) return false;
  for (std::size_t i = 0; i < defaultLanguage.size(); ++i) {
    char16_t c = language[i];
    if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
    if (c != static_cast<unsigned char>(defaultLanguage[i])) return false;
  }
  return true;
}

// The offsets of languages as written: a few names recur in every service,
// so each is stripped and looked up once per run. Only so many are kept, so
// that a provider of endless language names cannot grow the table with its
// size; the table's strings live as long as the run. Only names of one-byte
// text are kept, as nearly all are.
TPViewKeyedMap<char, uint32_t> languageOffsets;
constexpr std::size_t keptLanguages = 4096;

}  // namespace

uint32_t insertLanguage(TPTextView written) {
  const bool keepable = !written.isWide();
  if (keepable) {
    if (auto known = languageOffsets.find(written.latin1()); known != languageOffsets.end()) return known->second;
  }
  // Used again by every call; the table keeps a copy of the stripped name.
  static std::u16string buffer;
  uint32_t offset = 0;
  TRStringTableInsertText(sTable, stripStringInto(written, buffer), &offset);
  if (keepable && languageOffsets.size() < keptLanguages && written.length() <= strippedLengthLimit) {
    languageOffsets.emplace(written.latin1(), offset);
  }
  return offset;
}

void addMenuItem(const TRRMEntry* entry, TPTextView language, TPTextView title, const TPString* providerDir) {
  uint32_t titleOffset = 0;
  bool encoded = addEncodedStringToTable(sTable, title, titleOffset);
  if (titleOffset == 0) return;
  uint32_t languageOffset = insertLanguage(language);
  appendPair(encodedMenuItems, encodedMIcount, languageOffset, titleOffset);
  if (!encoded) {
    appendPair(menuItems, micount, languageOffset, titleOffset);
  } else if (isDefaultLanguage(language) && entry && entry->message != 0) {
    // Readers of the plain list still get a title for the service, with "?"
    // for what ASCII cannot hold.
    std::string lossy = TPString().assign(title).dataUsingEncoding(TPASCIIStringEncoding, true).value_or(std::string());
    uint32_t lossyOffset = 0;
    TRStringTableInsertWithLength(sTable, lossy.data(), static_cast<int32_t>(lossy.size()), &lossyOffset);
    appendPair(menuItems, micount, languageOffset, lossyOffset);
  }
  if (!isDefaultLanguage(language) && providerDir) {
    parseLProj(title, *providerDir, &micount, addLprojMenuItemString);
  }
}

void addKeyEquivalent(const TRRMEntry* /*entry*/, TPTextView language, TPTextView keyText,
                      const TPString* providerDir) {
  uint32_t code = 0;
  bool encoded = encodedFirstChar(keyText, code);
  if (code == 0) return;
  uint32_t languageOffset = insertLanguage(language);
  appendPair(encodedKeyEquivalents, encodedKEcount, languageOffset, code);
  if (!encoded) appendPair(keyEquivalents, kecount, languageOffset, code);
  if (!isDefaultLanguage(language) && providerDir) {
    parseLProj(keyText, *providerDir, &kecount, addLprojKeyEquivString);
  }
}

void resetMenuStrings() { languageOffsets.clear(); }
