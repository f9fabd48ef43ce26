// The tokens of the textual property-list syntax: blanks and comments,
// quoted and unquoted strings, data. Shared by the property-list and the
// strings-file grammars.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/tp_data.h"
#include "platform/tp_string.h"

/// All state of one parse: the text and the position in it. Every scan is
/// bounded by the text's length; errors raise TPParseErrorException with the
/// line number of the offending place.
struct TPPlistScanner {
  std::u16string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  /// The character at the position; only when not at the end.
  char16_t peek() const { return text[pos]; }

  /// Skips blanks, "//" comments (to LF or CR) and "/* */" comments.
  void skipBlanksAndComments();
  /// Reads a quoted string; the position is at its opening quote.
  TPString quotedString();
  /// Reads a run of unquoted-string characters; the position is at the first.
  TPString unquotedString();
  /// Reads data "<0fbd 77>"; the position is at "<".
  TPData data();

  /// The 1-based line of the character at index at; CR, LF and CR LF each
  /// end a line.
  std::size_t lineAt(std::size_t at) const;
  [[noreturn]] void fail(std::size_t at, std::string_view message) const;
  /// "unexpected character 'x'" (or U+XXXX) for the character at the position.
  [[noreturn]] void failUnexpected() const;
};

/// ASCII letters, digits and _ $ + / : . -
bool TPIsUnquotedStringCharacter(char16_t c);
