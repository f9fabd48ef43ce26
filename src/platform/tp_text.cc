// SPDX-License-Identifier: MIT
#include "platform/tp_text.h"

#include <cstdint>

#include "platform/tp_latin1.h"
#include "platform/tp_string.h"

// A one-byte view always fits. A wide view fits when no unit exceeds 0xFF, and an empty one does
// too.
bool TPTextView::hasCString() const {
  if (!wide_) return true;
  for (char16_t c : units()) {
    if (c > 0xFF) return false;
  }
  return true;
}

const char* TPTextView::cStringInto(std::string& buffer) const {
  // Wide units go through TPString's conversion, which raises for a unit above 0xFF.
  if (wide_) return TPString::cStringInto(units(), buffer);
  buffer.assign(latin1());
  return buffer.c_str();
}

std::u16string_view TPTextView::unitsInto(std::u16string& buffer) const {
  if (wide_) {
    buffer.assign(units());
  } else {
    // Resizing before widening reuses the buffer's memory. The returned view points into buffer
    // and lasts only until it changes.
    buffer.resize(length_);
    TPWidenLatin1(static_cast<const unsigned char*>(data_), buffer.data(), length_);
  }
  return buffer;
}

TPTextView TPTextView::narrowedInto(std::span<char> buffer) const {
  // Gives back this view unchanged when it is already narrow, longer than buffer, or when
  // narrowing reports nonzero. Otherwise the result points into buffer, which must outlive it.
  if (!wide_ || length_ > buffer.size()) return *this;
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  if (TPNarrowToLatin1(units().data(), bytes, length_) != 0) return *this;
  return std::string_view(buffer.data(), length_);
}

// operator== has already matched the lengths and passes the narrow view first.
bool TPTextView::equalAcrossWidths(TPTextView narrow, TPTextView wide) {
  const auto* bytes = static_cast<const unsigned char*>(narrow.data_);
  const auto* units = static_cast<const char16_t*>(wide.data_);
  for (std::size_t i = 0; i < narrow.length_; ++i) {
    if (bytes[i] != units[i]) return false;
  }
  return true;
}

std::size_t TPTextHash(TPTextView text) {
  // FNV-1a over the characters' values, so both widths agree.
  uint64_t hash = 14695981039346656037ull;
  // Mixes the low byte, then the high byte only when it is nonzero. Byte 0x41 and unit U+0041 hash
  // alike, while U+0141 mixes 0x41 then 0x01.
  auto mix = [&hash](unsigned c) {
    hash = (hash ^ (c & 0xFF)) * 1099511628211ull;
    if (c > 0xFF) hash = (hash ^ (c >> 8)) * 1099511628211ull;
  };
  if (text.isWide()) {
    for (char16_t c : text.units()) mix(c);
  } else {
    for (char c : text.latin1()) mix(static_cast<unsigned char>(c));
  }
  return static_cast<std::size_t>(hash);
}

TPText TPText::fromUnits(std::u16string units) {
  TPText text;
  text.latin1.resize(units.size());
  // Narrowing is tried first. On failure the narrow copy's memory is released and the units are
  // kept wide.
  if (TPNarrowToLatin1(units.data(), reinterpret_cast<unsigned char*>(text.latin1.data()), units.size()) == 0) {
    return text;
  }
  text.latin1.clear();
  text.latin1.shrink_to_fit();
  text.units = std::move(units);
  text.wide = true;
  return text;
}
