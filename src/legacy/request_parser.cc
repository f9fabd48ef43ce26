// SPDX-License-Identifier: MIT
#include "legacy/request_parser.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "entries/run_state.h"
#include "legacy/request_stream.h"
#include "menutext/lproj_callbacks.h"
#include "menutext/lproj_lookup.h"
#include "menutext/menu_strings.h"
#include "platform/tp_string.h"
#include "plist/pasteboard_types.h"
#include "storage/tr_string_table.h"

namespace {

// The working copy of a line holds this many characters plus its NUL;
// longer lines are passed over whole.
constexpr std::size_t lineLimit = 1024;

// The keywords of whole names, and what each sets. A new keyword is a value
// here, a row in keywordRows and a case in applyKeyword.
enum class Keyword {
  message,
  spellChecker,
  filter,
  printFilter,
  port,
  executable,
  host,
  activate,
  deviceDependent,
  deactivate,
  userData,
  dictionaryExtension,
  timeout,
  sendType,
  language,
  returnType
};
struct KeywordRow {
  std::string_view keyword;  // blanks dropped, lower case
  Keyword key;
};
constexpr KeywordRow keywordRows[] = {
    {"message", Keyword::message},
    {"spellchecker", Keyword::spellChecker},
    {"filter", Keyword::filter},
    {"printfilter", Keyword::printFilter},
    {"port", Keyword::port},
    {"executable", Keyword::executable},
    {"host", Keyword::host},
    {"activateprovider", Keyword::activate},
    {"devicedependent", Keyword::deviceDependent},
    {"deactivaterequestor", Keyword::deactivate},
    {"userdata", Keyword::userData},
    {"dictionaryextension", Keyword::dictionaryExtension},
    {"timeout", Keyword::timeout},
    {"sendtype", Keyword::sendType},
    {"language", Keyword::language},
    {"returntype", Keyword::returnType},
};
// Keywords that a language name may precede ("frenchmenuitem").
constexpr std::string_view menuItemKeyword = "menuitem";
constexpr std::string_view keyEquivalentKeyword = "keyequivalent";

std::optional<Keyword> keywordOf(std::string_view keyword) {
  for (const KeywordRow& row : keywordRows) {
    if (row.keyword == keyword) return row.key;
  }
  return std::nullopt;
}

// The keywords that open an entry, with the kind flag each gives it.
bool opensEntry(Keyword key, uint16_t& flag) {
  switch (key) {
    case Keyword::message:
      flag = 0;
      return true;
    case Keyword::spellChecker:
      flag = flagSpellChecker;
      return true;
    case Keyword::filter:
      flag = flagFilter;
      return true;
    case Keyword::printFilter:
      flag = flagPrintFilter;
      return true;
    default:
      return false;
  }
}

bool isLineBlank(char c) { return c == ' ' || c == '\t'; }

// What each byte of a keyword becomes: a letter its lower case, a blank
// nothing (kDropped), anything else ends the keyword's chances (0). One
// load per character: every line of request text goes through it.
constexpr char kDropped = 1;
constexpr std::array<char, 256> kKeywordBytes = [] {
  std::array<char, 256> bytes{};
  bytes[' '] = kDropped;
  bytes['\t'] = kDropped;
  for (char c = 'a'; c <= 'z'; ++c) bytes[static_cast<unsigned char>(c)] = c;
  for (char c = 'A'; c <= 'Z'; ++c) bytes[static_cast<unsigned char>(c)] = static_cast<char>(c - 'A' + 'a');
  return bytes;
}();

// Drops blanks and lower-cases letters of [begin, end) into keyword and
// gives its length; none when any other character stands there.
std::optional<std::size_t> compactKeyword(const char* begin, const char* end, char* keyword) {
  std::size_t length = 0;
  for (const char* p = begin; p < end; ++p) {
    const char c = kKeywordBytes[static_cast<unsigned char>(*p)];
    if (c == kDropped) continue;
    if (c == 0) return std::nullopt;
    keyword[length++] = c;
  }
  keyword[length] = '\0';
  return length;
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
  if (value[0] == '/') {
    entry->path = insert(value);
    return;
  }
  if (providerDir == nullptr || value[0] == '\0') return;
  // Joined on the stack: every entry of a request text names its tool.
  const std::size_t directoryLength = std::strlen(providerDir);
  const std::size_t valueLength = std::strlen(value);
  if (directoryLength + 1 + valueLength > requestPathMaxLength) return;  // as a provider path would be, skipped
  char path[requestPathMaxLength + 1];
  std::memcpy(path, providerDir, directoryLength);
  path[directoryLength] = '/';
  std::memcpy(path + directoryLength + 1, value, valueLength + 1);
  entry->path = insert(path);
}

void setPort(TRRMEntry* entry, const char* value) {
  entry->port = insert(value);
  noteReservedPort(value, entry->port);
}

// The language of a prefixed keyword ("frenchmenuitem" gives "french"); an
// empty prefix is the default language. The keyword has no blanks and no
// capitals left, so the language names' own lookup stores it as it stands,
// and remembers it for the lines to come.
uint32_t insertKeywordLanguage(const char* keyword, std::size_t prefixLength) {
  if (prefixLength == 0) return insertLanguage("default");
  return insertLanguage(std::string_view(keyword, prefixLength));
}

void addRequestMenuTitle(const char* keyword, std::size_t length, const char* value, const char* providerDir) {
  if (micount > pairListOfferLimit) return;
  uint32_t valueOffset = insert(value);
  if (valueOffset == 0) return;
  std::size_t prefixLength = length - menuItemKeyword.size();
  uint32_t languageOffset = insertKeywordLanguage(keyword, prefixLength);
  menuItems[micount++] = languageOffset;
  menuItems[micount++] = valueOffset;
  if (prefixLength == 0 && providerDir != nullptr) {
    parseLProj(std::string_view(value), std::string_view(providerDir), &micount, oldAddLprojMenuItemString);
  }
}

void addRequestKeyEquivalent(const char* keyword, std::size_t length, const char* value, const char* providerDir) {
  if (kecount > pairListOfferLimit) return;
  uint32_t code = static_cast<unsigned char>(value[0]);
  if (code == 0) return;
  std::size_t prefixLength = length - keyEquivalentKeyword.size();
  uint32_t languageOffset = insertKeywordLanguage(keyword, prefixLength);
  keyEquivalents[kecount++] = languageOffset;
  keyEquivalents[kecount++] = code;
  if (prefixLength == 0 && providerDir != nullptr) {
    parseLProj(std::string_view(value), std::string_view(providerDir), &kecount, oldAddLprojKeyEquivString);
  }
}

// Applies the value of a keyword of a whole name.
void applyKeyword(Keyword key, TRRMEntry* entry, const char* value, const char* providerDir) {
  switch (key) {
    case Keyword::message:
    case Keyword::spellChecker:
    case Keyword::filter:
    case Keyword::printFilter: {
      uint16_t flag = 0;
      opensEntry(key, flag);
      entry->message = insert(value);
      entry->flags |= flag;
      break;
    }
    case Keyword::port:
      setPort(entry, value);
      break;
    case Keyword::executable:
      setExecutable(entry, value, providerDir);
      break;
    case Keyword::host:
      entry->host = insert(value);
      break;
    case Keyword::activate:
      if (isNo(value)) entry->flags |= flagNoActivate;
      break;
    case Keyword::deviceDependent:
      if (!isNo(value)) entry->flags |= flagDeviceDependent;
      break;
    case Keyword::deactivate:
      if (isNo(value)) entry->flags |= flagNoDeactivate;
      break;
    case Keyword::userData:
    case Keyword::dictionaryExtension:
      entry->userData = insert(value);
      break;
    case Keyword::timeout:
      entry->timeout = leadingNumber(value);
      break;
    case Keyword::sendType:
    case Keyword::language:
      if (stcount <= typeListOfferLimit) addWrittenType(sendTypes, stcount, value);
      break;
    case Keyword::returnType:
      if (rtcount <= typeListOfferLimit) addWrittenType(returnTypes, rtcount, value);
      break;
  }
}

// Splits the line (lineLength characters at text, no newline, no NUL) into
// its keyword, blanks dropped and lower-cased, and its value, blanks
// trimmed, each written with its NUL into the caller's buffers of
// lineLimit + 1 characters. Null when the line is no keyword line; else
// the value, and word is the keyword. Only the value is copied: the line
// itself is read in place.
const char* splitLine(const char* text, std::size_t lineLength, char* keyword, std::string_view& word, char* value) {
  const auto* colon = static_cast<const char*>(std::memchr(text, ':', lineLength));
  if (colon == nullptr) return nullptr;
  const std::optional<std::size_t> keywordLength = compactKeyword(text, colon, keyword);
  if (!keywordLength) return nullptr;
  word = std::string_view(keyword, *keywordLength);
  const char* begin = colon + 1;
  const char* end = text + lineLength;
  while (begin < end && isLineBlank(*begin)) ++begin;
  while (end > begin && isLineBlank(end[-1])) --end;
  const auto length = static_cast<std::size_t>(end - begin);
  std::memcpy(value, begin, length);
  value[length] = '\0';
  return value;
}

}  // namespace

const char* getAttribute(const char* text, const char* end, TRRMEntry* entry, int* startSeen, int acceptStart,
                         const char* providerDir) {
  *startSeen = 0;
  if (text == nullptr) return nullptr;
  if (text >= end || *text == '\0') return text;

  // The line ends at its newline, or at a NUL or the end of the data first.
  const auto* newline = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
  const char* limit = newline ? newline : end;
  const auto* nul = static_cast<const char*>(std::memchr(text, '\0', static_cast<std::size_t>(limit - text)));
  const char* lineEnd = nul ? nul : limit;
  // The following line starts past the newline; a NUL or the end of the
  // data is where the text stops.
  const char* following = (lineEnd < end && *lineEnd == '\n') ? lineEnd + 1 : lineEnd;
  std::size_t lineLength = static_cast<std::size_t>(lineEnd - text);
  if (lineLength > lineLimit) return following;

  char keyword[lineLimit + 1];
  char valueBuffer[lineLimit + 1];
  std::string_view word;
  const char* value = splitLine(text, lineLength, keyword, word, valueBuffer);
  if (value == nullptr) return following;

  if (std::optional<Keyword> key = keywordOf(word)) {
    uint16_t flag = 0;
    if (opensEntry(*key, flag)) {
      *startSeen = 1;
      if (!acceptStart) return text;
    }
    applyKeyword(*key, entry, value, providerDir);
  } else if (word.ends_with(menuItemKeyword)) {
    addRequestMenuTitle(keyword, word.size(), value, providerDir);
  } else if (word.ends_with(keyEquivalentKeyword)) {
    addRequestKeyEquivalent(keyword, word.size(), value, providerDir);
  }
  return following;
}
