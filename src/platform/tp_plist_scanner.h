// SPDX-License-Identifier: MIT
// The tokens of the textual property-list syntax: blanks and comments,
// quoted and unquoted strings, data. Shared by the property-list and the
// strings-file grammars, and by both widths of text: Char is char for
// one-byte (ISO-8859-1) text and char16_t for UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/tp_plist_arena.h"

/// All state of one parse: the text, the position in it and the arena that
/// receives the values. Every scan is bounded by the text's length; errors
/// raise TPParseErrorException with the line number of the offending place.
template <typename Char>
struct TPPlistScanner {
  std::basic_string_view<Char> text;
  TPPlistArena& arena;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  /// The character at index at, whatever the width.
  char16_t at(std::size_t index) const {
    if constexpr (sizeof(Char) == 1) {
      return static_cast<unsigned char>(text[index]);
    } else {
      return text[index];
    }
  }
  /// The character at the position; only when not at the end.
  char16_t peek() const { return at(pos); }

  /// Skips blanks, "//" comments (to LF or CR) and "/* */" comments.
  void skipBlanksAndComments() {
    // Most calls find a token at once, or after the one space between two
    // tokens: those cost no call. Blanks are all at or below the space.
    if (pos < text.size() && text[pos] == Char(' ')) ++pos;
    if (pos >= text.size() || (at(pos) > u' ' && at(pos) != u'/')) return;
    skipMoreBlanksAndComments();
  }
  /// The same, where blanks or a comment may follow.
  void skipMoreBlanksAndComments();
  /// Reads a quoted string; the position is at its opening quote. A string
  /// without escapes stays in the text; another is unescaped into the
  /// arena's own units.
  TPPlistNode quotedString();
  /// Reads a run of unquoted-string characters; the position is at the first.
  TPPlistNode unquotedString();
  /// Reads data "<0fbd 77>" into the arena's bytes; the position is at "<".
  TPPlistNode data();

  /// The 1-based line of the character at index place; CR, LF and CR LF
  /// each end a line.
  std::size_t lineAt(std::size_t place) const;
  [[noreturn]] void fail(std::size_t at, std::string_view message) const;
  /// "unexpected character 'x'" (or U+XXXX) for the character at the position.
  [[noreturn]] void failUnexpected() const;
};

extern template struct TPPlistScanner<char>;
extern template struct TPPlistScanner<char16_t>;

/// ASCII letters, digits and _ $ + / : . -
bool TPIsUnquotedStringCharacter(char16_t c);
