// SPDX-License-Identifier: MIT
#include "platform/tp_property_list.h"

#include <memory>
#include <utility>

#include "platform/tp_plist_arena.h"
#include "platform/tp_plist_scanner.h"

namespace {

constexpr int kMaximumLevel = 256;

template <typename Char>
void parseValue(TPPlistScanner<Char>& s, int level);

template <typename Char>
TPPlistNode parseKey(TPPlistScanner<Char>& s) {
  char16_t c = s.peek();
  if (c == u'"') return s.quotedString();
  if (TPIsUnquotedStringCharacter(c)) return s.unquotedString();
  if (c == u'{' || c == u'(' || c == u'<') s.fail(s.pos, "a dictionary key must be a string");
  s.failUnexpected();
}

// The value just parsed from node value on belongs to a key that came
// before: it takes the place of that key's value at slot. A value of one
// node over a value of one node is written where the old one is and the
// repeated pair goes; otherwise the slot points to the new value. Returns
// whether the repeated pair stays in the dictionary's nodes.
bool replaceValue(TPPlistArena& arena, uint32_t slot, uint32_t value) {
  uint32_t current = arena.current(slot);
  if (arena.span(current) == 1 && arena.nodes.size() - value == 1) {
    arena.nodes[current] = arena.nodes[value];
    arena.nodes.truncate(value - 1);  // the repeated key's marker and the value
    return false;
  }
  arena.nodes[slot] = TPPlistNode::make(TPPlistKind::replacedValue, arena.span(slot), value);
  return true;
}

// A dictionary while its pairs are parsed: its node, its distinct keys, the
// pairs among its nodes (repeated keys' included), and the marks of its
// keys so far, one bit each.
struct OpenDictionary {
  uint32_t node;
  uint32_t count = 0;
  uint32_t pairs = 0;
  uint64_t keyMarks = 0;
};

// One of 64 marks of a key, from its length and its ends: equal keys have
// equal marks, so a key whose mark no earlier key had is new without a
// search, as nearly every key is.
uint64_t keyMark(TPTextView key) {
  if (key.empty()) return 1;
  const std::size_t mark = key.length() * 7 + key[0] * 3u + key[key.length() - 1];
  return uint64_t{1} << (mark & 63);
}

// A key and whether it stands alone (a strings file's "key;").
struct ReadKey {
  TPPlistNode key;
  bool lone;
};

// Before a pair: true at the dictionary's end (its closing brace, consumed,
// or the end of a strings file's text).
template <typename Char>
bool atDictionaryEnd(TPPlistScanner<Char>& s, char16_t closing, std::size_t open) {
  s.skipBlanksAndComments();
  if (s.atEnd()) {
    if (closing == 0) return true;
    s.fail(open, "unterminated dictionary");
  }
  if (closing != 0 && s.peek() == closing) {
    ++s.pos;
    return true;
  }
  return false;
}

// The key and its "=" (or, in a strings file, its ";").
template <typename Char>
ReadKey readKey(TPPlistScanner<Char>& s, bool stringsFile, std::size_t open) {
  TPPlistNode key = parseKey(s);
  s.skipBlanksAndComments();
  if (s.atEnd()) {
    if (stringsFile) s.fail(s.pos, "expected '=' or ';' after the key");
    s.fail(open, "unterminated dictionary");
  }
  bool lone = stringsFile && s.peek() == u';';
  if (!lone && s.peek() != u'=') {
    s.fail(s.pos, stringsFile ? "expected '=' or ';' after the key" : "expected '=' after the key");
  }
  ++s.pos;
  return ReadKey{key, lone};
}

// Parses the key's value (a lone key maps to itself) and files the pair. A
// repeated key keeps its first place and takes its last value: in its own
// place it leaves only a marker.
template <typename Char>
void addPair(TPPlistScanner<Char>& s, OpenDictionary& d, const ReadKey& read, int valueLevel) {
  TPPlistArena& arena = s.arena;
  const TPTextView key = arena.characters(read.key);
  const uint64_t mark = keyMark(key);
  const uint32_t first = (d.keyMarks & mark) != 0 ? arena.findKey(d.node, arena.nodes.size(), key) : 0;
  d.keyMarks |= mark;
  uint32_t keyNode = arena.nodes.push(first == 0 ? read.key : TPPlistNode::make(TPPlistKind::repeatedKey, 0, 0));
  uint32_t value = arena.nodes.size();
  if (read.lone) {
    arena.nodes.push(read.key);
  } else {
    parseValue(s, valueLevel);
  }
  bool kept = true;
  if (first == 0) {
    ++d.count;
    if (arena.nodes[d.node].kind() == TPPlistKind::indexedDictionary) arena.indexKey(d.node, keyNode);
  } else {
    kept = replaceValue(arena, first + 1, value);
  }
  if (kept && ++d.pairs == TPPlistIndexedPairs) arena.buildIndex(d.node, arena.nodes.size());
}

// After a value: its ";" is consumed; true at the end of a strings file's
// text. A closing brace is left for atDictionaryEnd.
template <typename Char>
bool endsAfterValue(TPPlistScanner<Char>& s, char16_t closing, std::size_t open) {
  s.skipBlanksAndComments();
  if (s.atEnd()) {
    if (closing == 0) return true;
    s.fail(open, "unterminated dictionary");
  }
  if (s.peek() == u';') {
    ++s.pos;
  } else if (closing == 0 || s.peek() != closing) {
    s.fail(s.pos, "expected ';' after the value");
  }
  return false;
}

// Pairs up to the closing brace, or, for a strings file (closing 0), to the
// end of the text. The values are at level valueLevel.
template <typename Char>
void parsePairs(TPPlistScanner<Char>& s, char16_t closing, std::size_t open, int valueLevel) {
  TPPlistArena& arena = s.arena;
  OpenDictionary d{arena.nodes.push(TPPlistNode::make(TPPlistKind::dictionary, 0, 0))};
  const bool stringsFile = closing == 0;
  while (!atDictionaryEnd(s, closing, open)) {
    ReadKey read = readKey(s, stringsFile, open);
    addPair(s, d, read, valueLevel);
    if (!read.lone && endsAfterValue(s, closing, open)) break;
  }
  arena.nodes[d.node] = TPPlistNode::make(arena.nodes[d.node].kind(), d.count, arena.nodes.size() - d.node);
}

template <typename Char>
void parseArray(TPPlistScanner<Char>& s, int valueLevel) {
  TPPlistArena& arena = s.arena;
  std::size_t open = s.pos++;
  const uint32_t array = arena.nodes.push(TPPlistNode::make(TPPlistKind::array, 0, 0));
  uint32_t count = 0;
  for (;;) {
    s.skipBlanksAndComments();
    if (s.atEnd()) s.fail(open, "unterminated array");
    // Also the end after a trailing ",".
    if (s.peek() == u')') {
      ++s.pos;
      arena.nodes[array] = TPPlistNode::make(TPPlistKind::array, count, arena.nodes.size() - array);
      return;
    }
    parseValue(s, valueLevel);
    ++count;
    s.skipBlanksAndComments();
    if (s.atEnd()) s.fail(open, "unterminated array");
    if (s.peek() == u',') {
      ++s.pos;
    } else if (s.peek() != u')') {
      s.fail(s.pos, "expected ',' or ')' after the array element");
    }
  }
}

template <typename Char>
void parseValue(TPPlistScanner<Char>& s, int level) {
  s.skipBlanksAndComments();
  if (s.atEnd()) s.fail(s.pos, "unexpected end of text");
  if (level > kMaximumLevel) s.fail(s.pos, "nesting deeper than 256 levels");
  char16_t c = s.peek();
  if (c == u'{') {
    std::size_t open = s.pos++;
    return parsePairs(s, u'}', open, level + 1);
  }
  if (c == u'(') return parseArray(s, level + 1);
  if (c == u'"') {
    s.arena.nodes.push(s.quotedString());
  } else if (c == u'<') {
    s.arena.nodes.push(s.data());
  } else if (TPIsUnquotedStringCharacter(c)) {
    s.arena.nodes.push(s.unquotedString());
  } else {
    s.failUnexpected();
  }
}

// Parses the text, as a property list or as a strings file, into a new
// arena with the scanner of its width.
TPObject parseText(TPText text, bool stringsFile) {
  auto arena = std::make_shared<TPPlistArena>();
  arena->text = std::move(text);
  if (arena->text.length() > TPPlistMaximumTextLength) {
    TPPlistScanner<char>{std::string_view(), *arena}.fail(0, "text too long for a property list");
  }
  auto parse = [stringsFile](auto& s) {
    if (stringsFile) return parsePairs(s, 0, 0, 2);
    parseValue(s, 1);
    s.skipBlanksAndComments();
    if (!s.atEnd()) s.fail(s.pos, "unexpected text after the property list");
  };
  if (arena->text.wide) {
    TPPlistScanner<char16_t> s{arena->text.units, *arena};
    parse(s);
  } else {
    TPPlistScanner<char> s{arena->text.latin1, *arena};
    parse(s);
  }
  return TPPlistRoot(std::move(arena));
}

}  // namespace

TPObject TPPropertyListFromString(TPText text) { return parseText(std::move(text), false); }

TPObject TPPropertyListFromString(const TPString& text) {
  return TPPropertyListFromString(TPText::fromUnits(text.units()));
}

TPObject TPPropertyListFromStringsFileFormat(TPText text) { return parseText(std::move(text), true); }

TPObject TPPropertyListFromStringsFileFormat(const TPString& text) {
  return TPPropertyListFromStringsFileFormat(TPText::fromUnits(text.units()));
}
