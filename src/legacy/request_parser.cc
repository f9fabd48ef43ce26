// SPDX-License-Identifier: MIT
#include "legacy/request_parser.h"

#include <cstring>
#include <string>

#include "entries/run_state.h"
#include "menutext/lproj_callbacks.h"
#include "menutext/lproj_lookup.h"
#include "platform/tp_string.h"
#include "platform/tr_unique_string.h"
#include "plist/pasteboard_types.h"
#include "storage/tr_string_table.h"

namespace {

// The working copy of a line holds this many characters plus its NUL;
// longer lines are passed over whole.
constexpr std::size_t lineLimit = 1024;
// Joined executable paths live in buffers of this size, NUL included.
constexpr std::size_t pathLimit = 1024;
// Lists stop taking names or pairs once their count passes these.
constexpr int32_t typeCountLimit = 511;
constexpr int32_t pairCountLimit = 31;

// The keyword table: each keyword interned once, so that a line's keyword,
// interned as well, is recognised by identity.
const char* Message;
const char* SpellChecker;
const char* Filter;
const char* PrintFilter;
const char* Port;
const char* Executable;
const char* Host;
const char* Activate;
const char* DeviceDependent;
const char* Deactivate;
const char* UserData;
const char* DictionaryExtension;
const char* Timeout;
const char* SendType;
const char* Language;
const char* ReturnType;
const char* MenuItem;
const char* KeyEquivalent;
std::size_t menuItemLength;
std::size_t keyEquivalentLength;
bool keywordsInitialized = false;

void initializeKeywords() {
  Message = TRUniqueString("message");
  SpellChecker = TRUniqueString("spellchecker");
  Filter = TRUniqueString("filter");
  PrintFilter = TRUniqueString("printfilter");
  Port = TRUniqueString("port");
  Executable = TRUniqueString("executable");
  Host = TRUniqueString("host");
  Activate = TRUniqueString("activateprovider");
  DeviceDependent = TRUniqueString("devicedependent");
  Deactivate = TRUniqueString("deactivaterequestor");
  UserData = TRUniqueString("userdata");
  DictionaryExtension = TRUniqueString("dictionaryextension");
  Timeout = TRUniqueString("timeout");
  SendType = TRUniqueString("sendtype");
  Language = TRUniqueString("language");
  ReturnType = TRUniqueString("returntype");
  MenuItem = TRUniqueString("menuitem");
  KeyEquivalent = TRUniqueString("keyequivalent");
  menuItemLength = std::strlen(MenuItem);
  keyEquivalentLength = std::strlen(KeyEquivalent);
  keywordsInitialized = true;
}

bool isLineBlank(char c) { return c == ' ' || c == '\t'; }

// Drops blanks and lower-cases letters of [begin, end) into keyword; false
// when any other character stands there.
bool compactKeyword(const char* begin, const char* end, char* keyword) {
  std::size_t length = 0;
  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    if (isLineBlank(c)) continue;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c < 'a' || c > 'z') {
      return false;
    }
    keyword[length++] = c;
  }
  keyword[length] = '\0';
  return true;
}

// The whole value is "no", in any case.
bool isNo(const char* value) {
  return (value[0] == 'n' || value[0] == 'N') && (value[1] == 'o' || value[1] == 'O') && value[2] == '\0';
}

// The decimal digits at the start of value; providers that overflow get
// their number modulo 2^32, read as signed.
int32_t leadingNumber(const char* value) {
  uint32_t number = 0;
  for (const char* p = value; *p >= '0' && *p <= '9'; ++p) number = number * 10 + static_cast<uint32_t>(*p - '0');
  return static_cast<int32_t>(number);
}

uint32_t insert(const char* string) {
  uint32_t offset = 0;
  TRStringTableInsert(sTable, string, &offset);
  return offset;
}

void setExecutable(TRRMEntry* entry, const char* value, const char* providerDir) {
  std::string path;
  if (value[0] == '/') {
    path = value;
  } else if (providerDir != nullptr && value[0] != '\0') {
    path = std::string(providerDir) + "/" + value;
    if (path.size() >= pathLimit) return;  // would not fit the path buffer
  }
  if (!path.empty()) entry->path = insert(path.c_str());
}

void setPort(TRRMEntry* entry, const char* value) {
  entry->port = insert(value);
  if (std::strcmp(value, "TRUNIXSTDIO") == 0) {
    stdioPort = entry->port;
  } else if (std::strcmp(value, "TRMAPFILE") == 0) {
    mapFilePort = entry->port;
  } else if (std::strcmp(value, "TRIDENTITY") == 0) {
    identityPort = entry->port;
  }
}

// The language of a prefixed keyword ("frenchmenuitem" gives "french"); an
// empty prefix is the default language.
uint32_t insertKeywordLanguage(const char* keyword, std::size_t prefixLength) {
  if (prefixLength == 0) return insert("default");
  return insert(std::string(keyword, prefixLength).c_str());
}

bool hasSuffix(const char* keyword, std::size_t length, const char* suffix, std::size_t suffixLength) {
  return length >= suffixLength && std::strcmp(keyword + length - suffixLength, suffix) == 0;
}

void addRequestMenuTitle(const char* keyword, std::size_t length, const char* value, const char* providerDir) {
  if (micount > pairCountLimit) return;
  uint32_t valueOffset = insert(value);
  if (valueOffset == 0) return;
  std::size_t prefixLength = length - menuItemLength;
  uint32_t languageOffset = insertKeywordLanguage(keyword, prefixLength);
  menuItems[micount++] = languageOffset;
  menuItems[micount++] = valueOffset;
  if (prefixLength == 0 && providerDir != nullptr) {
    TPString translation;
    parseLProj(TPString::stringWithCString(value), TPString::stringWithCString(providerDir), &micount,
               oldAddLprojMenuItemString, translation);
  }
}

void addRequestKeyEquivalent(const char* keyword, std::size_t length, const char* value, const char* providerDir) {
  if (kecount > pairCountLimit) return;
  uint32_t code = static_cast<unsigned char>(value[0]);
  if (code == 0) return;
  std::size_t prefixLength = length - keyEquivalentLength;
  uint32_t languageOffset = insertKeywordLanguage(keyword, prefixLength);
  keyEquivalents[kecount++] = languageOffset;
  keyEquivalents[kecount++] = code;
  if (prefixLength == 0 && providerDir != nullptr) {
    TPString translation;
    parseLProj(TPString::stringWithCString(value), TPString::stringWithCString(providerDir), &kecount,
               oldAddLprojKeyEquivString, translation);
  }
}

}  // namespace

const char* getAttribute(const char* text, const char* end, TRRMEntry* entry, int* startSeen, int acceptStart,
                         const char* providerDir) {
  if (!keywordsInitialized) initializeKeywords();
  *startSeen = 0;
  if (text == nullptr) return nullptr;
  if (text >= end || *text == '\0') return text;

  const char* lineEnd = text;
  while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\0') ++lineEnd;
  // The following line starts past the newline; a NUL or the end of the
  // data is where the text stops.
  const char* following = (lineEnd < end && *lineEnd == '\n') ? lineEnd + 1 : lineEnd;
  std::size_t lineLength = static_cast<std::size_t>(lineEnd - text);
  if (lineLength > lineLimit) return following;

  char line[lineLimit + 1];
  std::memcpy(line, text, lineLength);
  line[lineLength] = '\0';
  char* colon = std::strchr(line, ':');
  if (colon == nullptr) return following;

  char keyword[lineLimit + 1];
  if (!compactKeyword(line, colon, keyword)) return following;
  std::size_t keywordLength = std::strlen(keyword);

  char* value = colon + 1;
  while (isLineBlank(*value)) ++value;
  char* valueEnd = value + std::strlen(value);
  while (valueEnd > value && isLineBlank(valueEnd[-1])) --valueEnd;
  *valueEnd = '\0';

  // Looked up, not interned: a provider's unknown keywords must not grow
  // the interned set for the rest of the run.
  const char* key = TRExistingUniqueString(keyword);
  if (key == Message || key == SpellChecker || key == Filter || key == PrintFilter) {
    *startSeen = 1;
    if (!acceptStart) return text;
    entry->message = insert(value);
    if (key == SpellChecker) entry->flags |= flagSpellChecker;
    if (key == Filter) entry->flags |= flagFilter;
    if (key == PrintFilter) entry->flags |= flagPrintFilter;
  } else if (key == Port) {
    setPort(entry, value);
  } else if (key == Executable) {
    setExecutable(entry, value, providerDir);
  } else if (key == Host) {
    entry->host = insert(value);
  } else if (key == Activate) {
    if (isNo(value)) entry->flags |= flagNoActivate;
  } else if (key == DeviceDependent) {
    if (!isNo(value)) entry->flags |= flagDeviceDependent;
  } else if (key == Deactivate) {
    if (isNo(value)) entry->flags |= flagNoDeactivate;
  } else if (key == UserData || key == DictionaryExtension) {
    entry->userData = insert(value);
  } else if (key == Timeout) {
    entry->timeout = leadingNumber(value);
  } else if (key == SendType || key == Language) {
    if (stcount <= typeCountLimit) addTypeAndExpand(sendTypes, stcount, convertType(value));
  } else if (key == ReturnType) {
    if (rtcount <= typeCountLimit) addTypeAndExpand(returnTypes, rtcount, convertType(value));
  } else if (hasSuffix(keyword, keywordLength, MenuItem, menuItemLength)) {
    addRequestMenuTitle(keyword, keywordLength, value, providerDir);
  } else if (hasSuffix(keyword, keywordLength, KeyEquivalent, keyEquivalentLength)) {
    addRequestKeyEquivalent(keyword, keywordLength, value, providerDir);
  }
  return following;
}

void resetRequestParser() {
  keywordsInitialized = false;
  menuItemLength = 0;
  keyEquivalentLength = 0;
}
