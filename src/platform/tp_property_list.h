// The textual property-list syntax and the strings-file syntax.
#pragma once

#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// Parses text as one property list (string, data, array or dictionary).
/// Raises TPParseErrorException, with the line number in its reason, for
/// malformed text, nesting deeper than 256 levels or trailing input.
TPObjectRef TPPropertyListFromString(const TPString& text);

/// Parses text as a strings file ("key" = "value"; pairs, no braces) into a
/// dictionary. Raises TPParseErrorException like TPPropertyListFromString.
TPObjectRef TPPropertyListFromStringsFileFormat(const TPString& text);
