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

const TPString defaultLanguage("default");

// The language test uses the name as given, lowered but not stripped.
bool isDefaultLanguage(const TPString& language) {
  return language.caseInsensitiveCompare(defaultLanguage) == TPOrderedSame;
}

// The offsets of languages as written: a few names recur in every service,
// so each is stripped and looked up once per run. Only so many are kept, so
// that a provider of endless language names cannot grow the table with its
// size; the table's strings live as long as the run.
TPViewKeyedMap<char16_t, uint32_t> languageOffsets;
constexpr std::size_t keptLanguages = 4096;

uint32_t insertLanguage(const TPString& language) {
  std::u16string_view written = language.units();
  if (auto known = languageOffsets.find(written); known != languageOffsets.end()) return known->second;
  // Used again by every call; the table keeps a copy of the stripped name.
  static std::u16string buffer;
  uint32_t offset = 0;
  TRStringTableInsertText(sTable, stripStringInto(written, buffer), &offset);
  if (languageOffsets.size() < keptLanguages && written.size() <= strippedLengthLimit) {
    languageOffsets.emplace(written, offset);
  }
  return offset;
}

}  // namespace

void addMenuItem(const TRRMEntry* entry, const TPString& language, const TPString& title, const TPString* providerDir,
                 TPString& translation) {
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
    std::string lossy = title.dataUsingEncoding(TPASCIIStringEncoding, true).value_or(std::string());
    uint32_t lossyOffset = 0;
    TRStringTableInsertWithLength(sTable, lossy.data(), static_cast<int32_t>(lossy.size()), &lossyOffset);
    appendPair(menuItems, micount, languageOffset, lossyOffset);
  }
  if (!isDefaultLanguage(language) && providerDir) {
    parseLProj(title, *providerDir, &micount, addLprojMenuItemString, translation);
  }
}

void addKeyEquivalent(const TRRMEntry* /*entry*/, const TPString& language, const TPString& keyText,
                      const TPString* providerDir, TPString& translation) {
  uint32_t code = 0;
  bool encoded = encodedFirstChar(keyText, code);
  if (code == 0) return;
  uint32_t languageOffset = insertLanguage(language);
  appendPair(encodedKeyEquivalents, encodedKEcount, languageOffset, code);
  if (!encoded) appendPair(keyEquivalents, kecount, languageOffset, code);
  if (!isDefaultLanguage(language) && providerDir) {
    parseLProj(keyText, *providerDir, &kecount, addLprojKeyEquivString, translation);
  }
}

void resetMenuStrings() { languageOffsets.clear(); }
