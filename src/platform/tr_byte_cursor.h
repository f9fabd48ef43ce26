// SPDX-License-Identifier: MIT
// A bounds-checked cursor over bytes read from a file. Every offset and size
// taken from a file goes through it: ranges are checked as
// off <= size && n <= size - off (never off + n, which could overflow),
// values are copied with memcpy (no misaligned reads), and a read past the
// end fails instead of reading.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

/// Whether n bytes from off lie within size bytes.
constexpr bool TRRangeFits(uint64_t size, uint64_t off, uint64_t n) { return off <= size && n <= size - off; }

class TRByteCursor {
 public:
  TRByteCursor(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  /// A cursor over n bytes from off of this cursor's bytes (not from its
  /// position), in the same byte order; none when they do not fit.
  std::optional<TRByteCursor> range(uint64_t off, uint64_t n) const {
    if (!TRRangeFits(bytes_.size(), off, n)) return std::nullopt;
    return TRByteCursor(bytes_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(n)), bigEndian_);
  }
  /// The next n bytes as a cursor of their own, moving past them; none (and
  /// the cursor fails) when fewer remain.
  std::optional<TRByteCursor> take(uint64_t n) {
    std::optional<TRByteCursor> taken = ok_ ? range(position_, n) : std::nullopt;
    if (!taken) {
      ok_ = false;
      return std::nullopt;
    }
    position_ += static_cast<std::size_t>(n);
    return taken;
  }

  void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
  /// False once any read has run past the end; later reads give 0.
  bool ok() const { return ok_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - position_; }
  std::string_view bytes() const { return bytes_; }

  uint8_t u8() { return readFixed<uint8_t>(); }
  uint16_t u16() { return readFixed<uint16_t>(); }
  uint32_t u32() { return readFixed<uint32_t>(); }
  uint64_t u64() { return readFixed<uint64_t>(); }
  /// A 32-bit word, or a 64-bit one when wide.
  uint64_t word(bool wide) { return wide ? u64() : u32(); }
  void skip(uint64_t n) { (void)take(n); }

  /// A 16-byte name field: its bytes up to the first NUL, all 16 when it has
  /// none.
  std::string_view name16() {
    std::optional<TRByteCursor> field = take(16);
    if (!field) return {};
    return field->bytes_.substr(0, strnlen(field->bytes_.data(), 16));
  }

 private:
  static uint8_t swapped(uint8_t value) { return value; }
  static uint16_t swapped(uint16_t value) { return __builtin_bswap16(value); }
  static uint32_t swapped(uint32_t value) { return __builtin_bswap32(value); }
  static uint64_t swapped(uint64_t value) { return __builtin_bswap64(value); }

  template <typename T>
  T readFixed() {
    if (!ok_ || remaining() < sizeof(T)) {
      ok_ = false;
      return 0;
    }
    T value;
    std::memcpy(&value, bytes_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    // Read whole, then turned around when the file's order is not ours.
    if (bigEndian_ != (std::endian::native == std::endian::big)) value = swapped(value);
    return value;
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  bool bigEndian_;
  bool ok_ = true;
};
