// SPDX-License-Identifier: MIT
// Font file names: the comparator for tables of named records, the parser
// for font-metrics file names, a suffix test and a path join.
#pragma once

#include <cstddef>

/// The longest file name parseFileName accepts is one byte less than this
/// (the name and its NUL fill the working buffer).
inline constexpr std::size_t fontFileNameBufferSize = 1024;

/// Compares two records whose first field points to a NUL-terminated name,
/// by strcmp of the names: the comparator for qsort and bsearch over them.
int strStructCompare(const void* first, const void* second);

/// Splits a relative font-metrics file name into a font name and a point
/// size: "Screen-Helvetica.12.afm" gives "Helvetica" and 12, "Times-Roman.afm"
/// gives "Times-Roman" and 0, and "Screen-Courier.afm" an empty name with
/// pointSize untouched. fontName holds fontNameSize bytes. A name of
/// fontFileNameBufferSize bytes or more, or a result that does not fit in
/// fontName, is refused: the refusal is logged, fontName is empty (when it has
/// room for the NUL) and pointSize is 0.
void parseFileName(const char* fileName, char* fontName, std::size_t fontNameSize, int* pointSize);

/// 1 when string is shorter than suffix; otherwise strcmp of string's last
/// bytes against suffix, so 0 when string ends with suffix.
int rstrcmp(const char* string, const char* suffix);

/// Builds directory "/" name in out and returns out, which must hold the
/// result. out may be directory's own buffer: the name is then appended in
/// place.
char* pathStrcat(const char* directory, const char* name, char* out);
