// SPDX-License-Identifier: MIT
#include "platform/tp_plist_scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tp_exception.h"
#include "platform/tp_format.h"
#include "platform/tp_latin1.h"

namespace {

// The classes of the characters up to U+00FF that the scanner runs over:
// one load per character rather than a chain of comparisons.
enum : uint8_t { kBlank = 1, kUnquoted = 2 };
constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : std::string_view(" \t\n\r\v\f")) classes[c] = kBlank;
  for (unsigned char c = '0'; c <= '9'; ++c) classes[c] = kUnquoted;
  for (unsigned char c = 'a'; c <= 'z'; ++c) classes[c] = kUnquoted;
  for (unsigned char c = 'A'; c <= 'Z'; ++c) classes[c] = kUnquoted;
  for (unsigned char c : std::string_view("_$+/:.-")) classes[c] = kUnquoted;
  return classes;
}();

bool isOfClass(char c, uint8_t wanted) { return (kClasses[static_cast<unsigned char>(c)] & wanted) != 0; }
bool isOfClass(char16_t c, uint8_t wanted) { return c < kClasses.size() && (kClasses[c] & wanted) != 0; }

bool isBlank(char16_t c) { return isOfClass(c, kBlank); }

// The first quote or backslash from index from on, or the text's end.
std::size_t quoteOrBackslash(std::u16string_view text, std::size_t from) {
  while (from < text.size() && text[from] != u'"' && text[from] != u'\\') ++from;
  return from;
}

// One-byte text is searched eight bytes at a time: a byte equal to either
// becomes a zero byte, and the lowest zero byte of a word is found exactly.
std::size_t quoteOrBackslash(std::string_view text, std::size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    for (; from + 8 <= text.size(); from += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + from, sizeof word);
      uint64_t quotes = word ^ (ones * '"');
      uint64_t backslashes = word ^ (ones * '\\');
      uint64_t found = ((quotes - ones) & ~quotes & highs) | ((backslashes - ones) & ~backslashes & highs);
      if (found != 0) return from + static_cast<std::size_t>(std::countr_zero(found) / 8);
    }
  }
  while (from < text.size() && text[from] != '"' && text[from] != '\\') ++from;
  return from;
}

bool isOctalDigit(char16_t c) { return c >= u'0' && c <= u'7'; }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool TPIsUnquotedStringCharacter(char16_t c) { return isOfClass(c, kUnquoted); }

template <typename Char>
void TPPlistScanner<Char>::skipMoreBlanksAndComments() {
  while (pos < text.size()) {
    std::size_t end = pos;  // local, as in unquotedString
    while (end < text.size() && isOfClass(text[end], kBlank)) ++end;
    pos = end;
    if (pos >= text.size()) return;
    char16_t c = at(pos);
    if (c == u'/' && pos + 1 < text.size() && at(pos + 1) == u'/') {
      pos += 2;
      while (pos < text.size() && at(pos) != u'\n' && at(pos) != u'\r') ++pos;
    } else if (c == u'/' && pos + 1 < text.size() && at(pos + 1) == u'*') {
      std::size_t start = pos;
      // The first "*" that a "/" follows.
      std::size_t close = text.find(Char('*'), pos + 2);
      while (close != std::basic_string_view<Char>::npos && (close + 1 >= text.size() || text[close + 1] != Char('/'))) {
        close = text.find(Char('*'), close + 1);
      }
      if (close == std::basic_string_view<Char>::npos) fail(start, "unterminated comment");
      pos = close + 2;
    } else {
      return;
    }
  }
}

namespace {

TPPlistNode stringNode(TPPlistKind kind, std::size_t offset, std::size_t length) {
  return TPPlistNode::make(kind, static_cast<uint32_t>(length), static_cast<uint32_t>(offset));
}

void appendUnits(std::u16string& units, std::u16string_view run) { units.append(run); }

void appendUnits(std::u16string& units, std::string_view run) {
  std::size_t at = units.size();
  units.resize(at + run.size());
  TPWidenLatin1(reinterpret_cast<const unsigned char*>(run.data()), units.data() + at, run.size());
}

}  // namespace

template <typename Char>
TPPlistNode TPPlistScanner<Char>::quotedString() {
  std::size_t start = pos++;
  // Most strings have no escape: they are read where they stand.
  std::size_t run = quoteOrBackslash(text, pos);
  if (run < text.size() && text[run] == Char('"')) {
    std::size_t first = pos;
    pos = run + 1;
    return stringNode(TPPlistKind::textString, first, run - first);
  }
  std::u16string& units = arena.ownUnits;
  // An unescaped string is never longer than its text, so the rest of the
  // text bounds what all later strings need: one allocation, no copies.
  if (units.empty()) units.reserve(text.size() - start);
  std::size_t first = units.size();
  while (pos < text.size()) {
    // Take each run up to a quote or a backslash in one piece.
    run = quoteOrBackslash(text, pos);
    appendUnits(units, text.substr(pos, run - pos));
    pos = run;
    if (pos >= text.size()) break;
    char16_t c = at(pos++);
    if (c == u'"') return stringNode(TPPlistKind::ownString, first, units.size() - first);
    if (pos >= text.size()) break;
    std::size_t escape = pos - 1;
    c = at(pos++);
    switch (c) {
      case u'a':
        units.push_back(u'\a');
        break;
      case u'b':
        units.push_back(u'\b');
        break;
      case u'f':
        units.push_back(u'\f');
        break;
      case u'n':
        units.push_back(u'\n');
        break;
      case u'r':
        units.push_back(u'\r');
        break;
      case u't':
        units.push_back(u'\t');
        break;
      case u'v':
        units.push_back(u'\v');
        break;
      case u'U': {
        unsigned value = 0;
        for (int digit = 0; digit < 4; ++digit) {
          int v = pos < text.size() ? hexValue(at(pos)) : -1;
          if (v < 0) fail(escape, "\\U needs four hexadecimal digits");
          value = value << 4 | static_cast<unsigned>(v);
          ++pos;
        }
        units.push_back(static_cast<char16_t>(value));
        break;
      }
      default:
        if (isOctalDigit(c)) {
          // Up to three octal digits name one byte of the default C string
          // encoding, whose bytes are the characters of the same value.
          unsigned value = c - u'0';
          for (int digit = 1; digit < 3 && pos < text.size() && isOctalDigit(at(pos)); ++digit) {
            value = value * 8 + (at(pos++) - u'0');
          }
          if (value > 0377) fail(escape, "octal escape above \\377");
          units.push_back(static_cast<char16_t>(value));
        } else {
          units.push_back(c);  // \" and \\ too: any other escaped character is itself
        }
    }
  }
  fail(start, "unterminated string");
}

template <typename Char>
TPPlistNode TPPlistScanner<Char>::unquotedString() {
  // A local index: a store to pos could change the text as far as the
  // compiler knows, and would be made for every character.
  const std::size_t start = pos;
  std::size_t end = pos;
  while (end < text.size() && isOfClass(text[end], kUnquoted)) ++end;
  pos = end;
  return stringNode(TPPlistKind::textString, start, end - start);
}

template <typename Char>
TPPlistNode TPPlistScanner<Char>::data() {
  std::size_t start = pos++;
  std::vector<uint8_t>& bytes = arena.dataBytes;
  // Two digits make a byte: half the rest of the text bounds all data to come.
  if (bytes.capacity() == 0) bytes.reserve((text.size() - start) / 2 + 1);
  std::size_t first = bytes.size();
  int high = -1;  // the first digit of a byte still waiting for its second
  while (pos < text.size()) {
    char16_t c = at(pos);
    if (c == u'>') {
      if (high >= 0) fail(start, "odd number of hexadecimal digits in data");
      ++pos;
      return TPPlistNode::make(TPPlistKind::data, static_cast<uint32_t>(bytes.size() - first),
                               static_cast<uint32_t>(first));
    }
    if (isBlank(c)) {
      ++pos;
      continue;
    }
    int v = hexValue(c);
    if (v < 0) failUnexpected();
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
    ++pos;
  }
  fail(start, "unterminated data");
}

template <typename Char>
std::size_t TPPlistScanner<Char>::lineAt(std::size_t place) const {
  std::size_t line = 1;
  for (std::size_t i = 0; i < place && i < text.size(); ++i) {
    if (at(i) == u'\n' || (at(i) == u'\r' && (i + 1 >= text.size() || at(i + 1) != u'\n'))) ++line;
  }
  return line;
}

template <typename Char>
void TPPlistScanner<Char>::fail(std::size_t at, std::string_view message) const {
  TPRaise(TPParseErrorException,
          TPStringWithFormat("line %lu: %s", static_cast<unsigned long>(lineAt(at)), std::string(message)));
}

template <typename Char>
void TPPlistScanner<Char>::failUnexpected() const {
  char16_t c = peek();
  char name[16];
  if (c >= 0x21 && c < 0x7F) {
    std::snprintf(name, sizeof name, "'%c'", static_cast<char>(c));
  } else {
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  }
  fail(pos, std::string("unexpected character ") + name);
}

template struct TPPlistScanner<char>;
template struct TPPlistScanner<char16_t>;
