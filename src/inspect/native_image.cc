// SPDX-License-Identifier: MIT
#include "inspect/native_image.h"

#include "cache/cache_format.h"
#include "driver/byte_swap.h"

// Swapped in place only when the copy holds a whole header; a shorter file comes back exactly as
// copied.
std::vector<uint8_t> nativeImageFromCache(std::span<const uint8_t> file) {
  std::vector<uint8_t> image(file.begin(), file.end());
  if (image.size() >= cacheHeaderSize) swapInRMData(image.data());
  return image;
}
