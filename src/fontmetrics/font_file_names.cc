// SPDX-License-Identifier: MIT
#include "fontmetrics/font_file_names.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "storage/assertion_log.h"

namespace {

constexpr char afmSuffix[] = ".afm";
constexpr std::size_t afmSuffixLength = sizeof afmSuffix - 1;
constexpr char screenPrefix[] = "Screen-";
constexpr std::size_t screenPrefixLength = sizeof screenPrefix - 1;

// The caller learns of a refusal from an empty name and a zero size, the
// answer it already gets for a name that names no usable font.
void refuse(const char* problem, char* fontName, std::size_t fontNameSize, int* pointSize) {
  logAssertion(problem);
  if (fontNameSize > 0) fontName[0] = '\0';
  *pointSize = 0;
}

// atoi, without its undefined behaviour on numbers beyond the int range:
// those are clamped.
int pointSizeFromDigits(const char* digits) {
  long value = std::strtol(digits, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

int strStructCompare(const void* first, const void* second) {
  const char* firstName = *static_cast<const char* const*>(first);
  const char* secondName = *static_cast<const char* const*>(second);
  return std::strcmp(firstName, secondName);
}

void parseFileName(const char* fileName, char* fontName, std::size_t fontNameSize, int* pointSize) {
  if (fileName[0] == '/') logAssertion("Absolute path passed to parseFileName");

  // The name is copied into a fixed working buffer to be cut apart; a longer
  // name would overrun it, so it is refused. strnlen keeps the scan itself
  // within the buffer's length.
  std::size_t length = ::strnlen(fileName, fontFileNameBufferSize);
  if (length >= fontFileNameBufferSize) {
    refuse("File name too long for parseFileName", fontName, fontNameSize, pointSize);
    return;
  }
  char work[fontFileNameBufferSize];
  std::memcpy(work, fileName, length + 1);

  if (length > afmSuffixLength && std::strcmp(work + length - afmSuffixLength, afmSuffix) == 0) {
    work[length - afmSuffixLength] = '\0';
  }
  if (fontNameSize > 0) fontName[0] = '\0';

  const char* name = work;
  if (std::strncmp(work, screenPrefix, screenPrefixLength) == 0) {
    char* rest = work + screenPrefixLength;
    char* dot = std::strrchr(rest, '.');
    if (!dot) return;  // a screen font without a size names nothing
    *dot = '\0';
    *pointSize = pointSizeFromDigits(dot + 1);
    if (*pointSize == 0) return;
    name = rest;
  } else {
    *pointSize = 0;
  }

  if (std::strlen(name) >= fontNameSize) {
    refuse("Font name too long for parseFileName's buffer", fontName, fontNameSize, pointSize);
    return;
  }
  std::strcpy(fontName, name);
}

int rstrcmp(const char* string, const char* suffix) {
  std::size_t stringLength = std::strlen(string);
  std::size_t suffixLength = std::strlen(suffix);
  if (stringLength < suffixLength) return 1;
  return std::strcmp(string + stringLength - suffixLength, suffix);
}

char* pathStrcat(const char* directory, const char* name, char* out) {
  // Copying a buffer onto itself is undefined; in place, only append.
  if (out != directory) std::strcpy(out, directory);
  std::strcat(out, "/");
  std::strcat(out, name);
  return out;
}
