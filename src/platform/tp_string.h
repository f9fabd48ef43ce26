// SPDX-License-Identifier: MIT
// TPString: an immutable sequence of UTF-16 code units with the string, path
// and encoding operations the program relies on. C strings are ISO-8859-1,
// byte for byte, so every file name round-trips exactly.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tp_text.h"

enum TPStringEncoding : int {
  TPASCIIStringEncoding = 1,
  TPNonLossyASCIIStringEncoding = 7,
  TPISOLatin1StringEncoding = 5,
};

enum TPComparisonResult : int { TPOrderedAscending = -1, TPOrderedSame = 0, TPOrderedDescending = 1 };

struct TPRange {
  static constexpr std::size_t notFound = static_cast<std::size_t>(-1);
  std::size_t location = notFound;
  std::size_t length = 0;
  bool found() const { return location != notFound; }
};

class TPString {
 public:
  TPString() = default;
  explicit TPString(std::u16string units) : units_(std::move(units)) {}
  /// ASCII literals and other C strings in the default C string encoding.
  TPString(const char* cString) : TPString(stringWithCString(cString)) {}

  static TPString stringWithCString(std::string_view bytes);
  /// Takes these characters, of either width, in place of its own, in the
  /// memory it holds already where they fit: one string object can carry
  /// text after text.
  TPString& assign(TPTextView text) {
    text.unitsInto(units_);
    return *this;
  }
  static TPStringEncoding defaultCStringEncoding() { return TPISOLatin1StringEncoding; }

  /// The bytes in the default C string encoding; raises
  /// TPCharacterConversionException for a character above U+00FF.
  std::string cString() const;
  /// The same bytes written into buffer, whose memory is used again by the
  /// next text: no allocation per text. Returns buffer's C string.
  const char* cStringInto(std::string& buffer) const { return cStringInto(units_, buffer); }
  /// The same for units held elsewhere (a property-list value, say).
  static const char* cStringInto(std::u16string_view units, std::string& buffer);
  std::string fileSystemRepresentation() const { return cString(); }

  std::size_t length() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  char16_t characterAtIndex(std::size_t index) const;
  const std::u16string& units() const { return units_; }
  /// The characters as a view, as a property-list value gives them.
  operator TPTextView() const { return TPTextView(units_); }

  TPString substringToIndex(std::size_t index) const;
  TPString substringFromIndex(std::size_t index) const;
  TPString lowercaseString() const;
  bool hasPrefix(const TPString& prefix) const;
  bool hasSuffix(const TPString& suffix) const;
  TPRange rangeOfString(const TPString& needle) const;
  bool isEqualToString(const TPString& other) const { return units_ == other.units_; }
  TPComparisonResult caseInsensitiveCompare(const TPString& other) const;
  /// The decimal number at the start (blanks skipped, optional sign), clamped
  /// to the 32-bit range; 0 when there is none.
  int32_t intValue() const;

  bool isAbsolutePath() const;
  TPString lastPathComponent() const;
  TPString stringByDeletingLastPathComponent() const;
  TPString pathExtension() const;
  TPString stringByDeletingPathExtension() const;
  TPString stringByAppendingPathComponent(const TPString& component) const;
  TPString stringByAppendingPathExtension(const TPString& extension) const;
  TPString stringByAppendingString(const TPString& tail) const;

  bool canBeConvertedToEncoding(TPStringEncoding encoding) const;
  /// The text in an encoding; none when it cannot be converted without loss
  /// and lossy conversion is not allowed.
  std::optional<std::string> dataUsingEncoding(TPStringEncoding encoding, bool allowLossyConversion = false) const;

  /// Bytes for messages: characters up to U+00FF as one byte each (so file
  /// names come out as they are on disk), others as UTF-8.
  std::string displayBytes() const;

  friend bool operator==(const TPString& a, const TPString& b) {
    // One memory comparison rather than a loop over the characters: paths
    // and dictionary keys are compared often and share long beginnings.
    return a.units_.size() == b.units_.size() &&
           std::memcmp(a.units_.data(), b.units_.data(), a.units_.size() * sizeof(char16_t)) == 0;
  }
  friend auto operator<=>(const TPString& a, const TPString& b) { return a.units_ <=> b.units_; }

 private:
  std::u16string units_;
};
