// SPDX-License-Identifier: MIT
#include "cache_image_check.h"

#include "cache/cache_check.h"

uint32_t be32At(const std::vector<uint8_t>& file, std::size_t offset) {
  return static_cast<uint32_t>(file.at(offset)) << 24 | static_cast<uint32_t>(file.at(offset + 1)) << 16 |
         static_cast<uint32_t>(file.at(offset + 2)) << 8 | file.at(offset + 3);
}

uint16_t be16At(const std::vector<uint8_t>& file, std::size_t offset) {
  return static_cast<uint16_t>(file.at(offset) << 8 | file.at(offset + 1));
}

ImageBytes& ImageBytes::u32(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return *this;
}

ImageBytes& ImageBytes::u16(uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
  return *this;
}

ImageBytes& ImageBytes::strings(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  return *this;
}

ImageBytes& ImageBytes::zeros(std::size_t count) {
  bytes.insert(bytes.end(), count, 0);
  return *this;
}

std::string cacheImageProblem(const std::vector<uint8_t>& file) {
  std::optional<CacheProblem> problem = checkCacheImage(file);
  return problem ? problem->rule + " at byte " + std::to_string(problem->offset) : "";
}
