// SPDX-License-Identifier: MIT
// The textual property-list syntax and the strings-file syntax.
//
// Values: dictionaries { key = value; ... } (the last ";" may be left out),
// arrays ( a, b ) (a trailing "," allowed), quoted strings with the escapes
// \a \b \f \n \r \t \v \" \\, one to three octal digits (a byte of the default
// C string encoding, at most \377) and \U with four hexadecimal digits (one
// UTF-16 code unit), unquoted strings of ASCII letters, digits and
// _ $ + / : . -, and data <0fbd 77>. Any other escaped character stands for
// itself. Comments "//" and "/* */" may stand between tokens. Keys are
// strings; a repeated key keeps its first place and takes its last value.
// The top-level value is level 1, and a value deeper than level 256 raises.
//
// The values live in one arena per parse (see tp_plist_arena.h): memory is
// a small multiple of the text's, however the text is made.
#pragma once

#include "platform/tp_object.h"
#include "platform/tp_string.h"
#include "platform/tp_text.h"

/// Parses text as one property list (string, data, array or dictionary).
/// Raises TPParseErrorException, with the line number in its reason, for
/// malformed text, nesting deeper than 256 levels or trailing input.
/// The values keep the text; pass it as an rvalue to spare a copy.
TPObject TPPropertyListFromString(TPText text);
/// The same for a string's characters, kept one byte each when they fit.
TPObject TPPropertyListFromString(const TPString& text);

/// Parses text as a strings file ("key" = "value"; pairs, no braces) into a
/// dictionary. "key"; alone maps the key to itself; the last ";" may be left
/// out after a value, not after a lone key; an empty text is an empty
/// dictionary. Raises TPParseErrorException like TPPropertyListFromString.
TPObject TPPropertyListFromStringsFileFormat(TPText text);
TPObject TPPropertyListFromStringsFileFormat(const TPString& text);
