// SPDX-License-Identifier: MIT
// Characters up to U+00FF between their one-byte (ISO-8859-1) and their
// UTF-16 forms. Both conversions run over every file name and every text of
// a provider: on little-endian machines they go four characters at a time
// in a 64-bit word, and finish one at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tp_latin1_detail {

inline constexpr bool littleEndian = std::endian::native == std::endian::little;

// Four bytes (the low half of x) to four 16-bit characters.
inline uint64_t spread(uint64_t x) {
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Four 16-bit characters to four bytes (the low half of the result); the
// high bytes are the caller's to check.
inline uint64_t gather(uint64_t x) {
  x &= 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return (x | (x >> 16)) & 0xFFFFFFFFull;
}

}  // namespace tp_latin1_detail

/// Writes count bytes as count characters.
inline void TPWidenLatin1(const unsigned char* in, char16_t* out, std::size_t count) {
  using namespace tp_latin1_detail;
  std::size_t i = 0;
  if constexpr (littleEndian) {
    for (; i + 4 <= count; i += 4) {
      uint32_t four;
      std::memcpy(&four, in + i, sizeof four);
      uint64_t wide = spread(four);
      std::memcpy(out + i, &wide, sizeof wide);
    }
  }
  for (; i < count; ++i) out[i] = in[i];
}

/// Writes the low bytes of count UTF-16 units held as bytes in either byte
/// order (a file's text after its byte-order mark), whatever their
/// alignment. Returns the high bytes of all units ORed together: 0 when
/// every character fits one byte.
inline uint64_t TPNarrowUtf16BytesToLatin1(const unsigned char* in, bool bigEndian, unsigned char* out,
                                           std::size_t count) {
  using namespace tp_latin1_detail;
  uint64_t high = 0;
  std::size_t i = 0;
  if constexpr (littleEndian) {
    for (; i + 4 <= count; i += 4) {
      uint64_t wide;
      std::memcpy(&wide, in + 2 * i, sizeof wide);
      if (bigEndian) wide = (wide >> 8 & 0x00FF00FF00FF00FFull) | (wide & 0x00FF00FF00FF00FFull) << 8;
      high |= wide & 0xFF00FF00FF00FF00ull;
      auto four = static_cast<uint32_t>(gather(wide));
      std::memcpy(out + i, &four, sizeof four);
    }
  }
  const int highByte = bigEndian ? 0 : 1;
  for (; i < count; ++i) {
    high |= in[2 * i + highByte];
    out[i] = in[2 * i + 1 - highByte];
  }
  return high;
}

/// The same for characters in memory.
inline uint64_t TPNarrowToLatin1(const char16_t* in, unsigned char* out, std::size_t count) {
  return TPNarrowUtf16BytesToLatin1(reinterpret_cast<const unsigned char*>(in),
                                    std::endian::native == std::endian::big, out, count);
}
