#include "platform/tp_property_list.h"

#include <utility>

#include "platform/tp_plist_scanner.h"

namespace {

constexpr int kMaximumLevel = 256;

TPObjectRef parseValue(TPPlistScanner& s, int level);

TPString parseKey(TPPlistScanner& s) {
  char16_t c = s.peek();
  if (c == u'"') return s.quotedString();
  if (TPIsUnquotedStringCharacter(c)) return s.unquotedString();
  if (c == u'{' || c == u'(' || c == u'<') s.fail(s.pos, "a dictionary key must be a string");
  s.failUnexpected();
}

// Pairs up to the closing brace, or, for a strings file (closing 0), to the
// end of the text. The values are at level valueLevel.
TPDictionary parsePairs(TPPlistScanner& s, char16_t closing, std::size_t open, int valueLevel) {
  TPDictionary dictionary;
  bool stringsFile = closing == 0;
  for (;;) {
    s.skipBlanksAndComments();
    if (s.atEnd()) {
      if (stringsFile) return dictionary;
      s.fail(open, "unterminated dictionary");
    }
    if (!stringsFile && s.peek() == closing) {
      ++s.pos;
      return dictionary;
    }
    TPString key = parseKey(s);
    s.skipBlanksAndComments();
    if (s.atEnd()) {
      if (stringsFile) s.fail(s.pos, "expected '=' or ';' after the key");
      s.fail(open, "unterminated dictionary");
    }
    if (stringsFile && s.peek() == u';') {
      ++s.pos;
      TPObjectRef itself = TPObject::make(key);  // before the key is moved away
      dictionary.setObjectForKey(std::move(itself), std::move(key));
      continue;
    }
    if (s.peek() != u'=') s.fail(s.pos, stringsFile ? "expected '=' or ';' after the key" : "expected '=' after the key");
    ++s.pos;
    TPObjectRef value = parseValue(s, valueLevel);
    dictionary.setObjectForKey(std::move(value), std::move(key));
    s.skipBlanksAndComments();
    if (s.atEnd()) {
      if (stringsFile) return dictionary;
      s.fail(open, "unterminated dictionary");
    }
    if (s.peek() == u';') {
      ++s.pos;
    } else if (stringsFile || s.peek() != closing) {
      s.fail(s.pos, "expected ';' after the value");
    }
  }
}

TPArray parseArray(TPPlistScanner& s, int valueLevel) {
  std::size_t open = s.pos++;
  TPArray array;
  for (;;) {
    s.skipBlanksAndComments();
    if (s.atEnd()) s.fail(open, "unterminated array");
    // Also the end after a trailing ",".
    if (s.peek() == u')') {
      ++s.pos;
      return array;
    }
    array.addObject(parseValue(s, valueLevel));
    s.skipBlanksAndComments();
    if (s.atEnd()) s.fail(open, "unterminated array");
    if (s.peek() == u',') {
      ++s.pos;
    } else if (s.peek() != u')') {
      s.fail(s.pos, "expected ',' or ')' after the array element");
    }
  }
}

TPObjectRef parseValue(TPPlistScanner& s, int level) {
  s.skipBlanksAndComments();
  if (s.atEnd()) s.fail(s.pos, "unexpected end of text");
  if (level > kMaximumLevel) s.fail(s.pos, "nesting deeper than 256 levels");
  char16_t c = s.peek();
  if (c == u'{') {
    std::size_t open = s.pos++;
    return TPObject::make(parsePairs(s, u'}', open, level + 1));
  }
  if (c == u'(') return TPObject::make(parseArray(s, level + 1));
  if (c == u'"') return TPObject::make(s.quotedString());
  if (c == u'<') return TPObject::make(s.data());
  if (TPIsUnquotedStringCharacter(c)) return TPObject::make(s.unquotedString());
  s.failUnexpected();
}

}  // namespace

TPObjectRef TPPropertyListFromString(const TPString& text) {
  TPPlistScanner s{text.units()};
  TPObjectRef value = parseValue(s, 1);
  s.skipBlanksAndComments();
  if (!s.atEnd()) s.fail(s.pos, "unexpected text after the property list");
  return value;
}

TPObjectRef TPPropertyListFromStringsFileFormat(const TPString& text) {
  TPPlistScanner s{text.units()};
  return TPObject::make(parsePairs(s, 0, 0, 2));
}
