// SPDX-License-Identifier: MIT
// Test helpers for cache images as stored (big-endian): reading numbers,
// spelling out expected images, and the format checker as a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Big-endian numbers at a byte offset.
uint32_t be32At(const std::vector<uint8_t>& file, std::size_t offset);
uint16_t be16At(const std::vector<uint8_t>& file, std::size_t offset);

/// Appends big-endian numbers and raw bytes, to spell out expected images.
struct ImageBytes {
  std::vector<uint8_t> bytes;
  ImageBytes& u32(uint32_t value);
  ImageBytes& u16(uint16_t value);
  /// The strings, each with its terminator.
  ImageBytes& strings(const std::vector<std::string>& texts);
  ImageBytes& zeros(std::size_t count);
};

/// Empty for a valid cache (an empty file included); else the first rule
/// the file breaks.
std::string cacheImageProblem(const std::vector<uint8_t>& file);
