// SPDX-License-Identifier: MIT
// Text in the width it needs: one byte per character (ISO-8859-1) when
// every character fits one, UTF-16 otherwise. Files are nearly always of
// the first kind, so their property lists are parsed, and their values
// stored, without a wide copy of every byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

/// Characters held elsewhere, in either width. Views of both widths
/// compare and hash by their characters.
class TPTextView {
 public:
  TPTextView() : TPTextView(std::string_view()) {}
  TPTextView(std::string_view latin1) : data_(latin1.data()), length_(latin1.size()), wide_(false) {}
  TPTextView(std::u16string_view units) : data_(units.data()), length_(units.size()), wide_(true) {}
  TPTextView(const std::u16string& units) : TPTextView(std::u16string_view(units)) {}
  TPTextView(const char16_t* units) : TPTextView(std::u16string_view(units)) {}
  /// A C string of the default C string encoding, one byte per character.
  TPTextView(const char* latin1) : TPTextView(std::string_view(latin1)) {}

  bool isWide() const { return wide_; }
  /// The bytes of a one-byte text; only when !isWide().
  std::string_view latin1() const { return {static_cast<const char*>(data_), length_}; }
  /// The units of a wide text; only when isWide().
  std::u16string_view units() const { return {static_cast<const char16_t*>(data_), length_}; }

  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  char16_t operator[](std::size_t index) const {
    return wide_ ? units()[index] : static_cast<unsigned char>(latin1()[index]);
  }
  TPTextView substr(std::size_t from, std::size_t count) const {
    return wide_ ? TPTextView(units().substr(from, count)) : TPTextView(latin1().substr(from, count));
  }

  /// Whether the default C string encoding (ISO-8859-1) holds every
  /// character.
  bool hasCString() const;
  /// The bytes in the default C string encoding (ISO-8859-1), written into
  /// buffer, whose memory is used again by the next text; returns buffer's
  /// C string. Raises TPCharacterConversionException for a character above
  /// U+00FF.
  const char* cStringInto(std::string& buffer) const;
  /// The characters as UTF-16, written into units (its memory used again).
  std::u16string_view unitsInto(std::u16string& units) const;
  /// The same characters one byte each, written into buffer, when every one
  /// fits a byte and all fit buffer; otherwise this view. Comparing it to
  /// one-byte text is then one memory comparison.
  TPTextView narrowedInto(std::span<char> buffer) const;

  friend bool operator==(TPTextView a, TPTextView b) {
    if (a.length_ != b.length_) return false;
    if (a.length_ == 0) return true;  // a default view has no characters to point at
    // One memory comparison where the widths agree, as they nearly always do.
    if (a.wide_ == b.wide_) return std::memcmp(a.data_, b.data_, a.length_ * (a.wide_ ? 2 : 1)) == 0;
    return equalAcrossWidths(a.wide_ ? b : a, a.wide_ ? a : b);
  }

 private:
  static bool equalAcrossWidths(TPTextView narrow, TPTextView wide);

  const void* data_;
  std::size_t length_;
  bool wide_;
};

/// A hash of the characters, the same for both widths.
std::size_t TPTextHash(TPTextView text);

/// Owned text in the width it needs.
struct TPText {
  std::string latin1;    // the characters, when every one fits a byte
  std::u16string units;  // otherwise
  bool wide = false;

  TPTextView view() const { return wide ? TPTextView(units) : TPTextView(latin1); }
  std::size_t length() const { return wide ? units.size() : latin1.size(); }

  /// UTF-16 units as text: one byte each when every one fits.
  static TPText fromUnits(std::u16string units);
};
