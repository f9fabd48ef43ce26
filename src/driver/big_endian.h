// Numbers as the cache file stores them: big-endian, read byte by byte so
// that neither alignment nor this machine's order matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline uint32_t readBigEndian32(std::span<const uint8_t> bytes, std::size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

inline uint16_t readBigEndian16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
