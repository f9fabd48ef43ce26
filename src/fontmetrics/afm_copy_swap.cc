// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_copy_swap.h"

#include <algorithm>
#include <cstring>

namespace {

// Only the first 16 bytes of an extra-metrics record are known to be
// numbers; what follows is not carried over.
constexpr std::size_t extraMetricsConvertedBytes = 16;

// Copying into a local word before swapping means the source needs no alignment. Because the whole
// word is read before anything is written, source and destination may be the same bytes.
void copySwapLong(const uint8_t* source, uint8_t* destination) {
  uint32_t word;
  std::memcpy(&word, source, sizeof word);
  word = __builtin_bswap32(word);
  std::memcpy(destination, &word, sizeof word);
}

// The 16-bit form of copySwapLong, with the same alignment and in-place behaviour.
void copySwapShort(const uint8_t* source, uint8_t* destination) {
  uint16_t word;
  std::memcpy(&word, source, sizeof word);
  word = __builtin_bswap16(word);
  std::memcpy(destination, &word, sizeof word);
}

}  // namespace

void copySwapLongs(const void* source, void* destination, std::size_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Words are 4 bytes apart on both sides. A count of 0 touches nothing.
  for (std::size_t i = 0; i < count; ++i) copySwapLong(from + 4 * i, to + 4 * i);
}

void copySwapShorts(const void* source, void* destination, std::size_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  for (std::size_t i = 0; i < count; ++i) copySwapShort(from + 2 * i, to + 2 * i);
}

void copySwapCharMetrics(const void* source, void* destination, std::size_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* record = from + afmCharMetricsSize * i;
    uint8_t* out = to + afmCharMetricsSize * i;
    copySwapShort(record, out);
    // Byte 2 is a single byte, so it is copied with no swap, and byte 3 is written as 0 whatever
    // the source holds.
    out[2] = record[2];
    out[3] = 0;
    // The record's remaining 28 bytes hold (32 - 4) / 4 = 7 words.
    copySwapLongs(record + 4, out + 4, (afmCharMetricsSize - 4) / 4);
  }
}

void copySwapExtraCharMetrics(const void* source, void* destination, std::size_t recordSize, std::size_t recordCount) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Only whole words of the first 16 bytes are converted. For example, a record size of 6 gives
  // one word, a size of 20 gives four, and a size of 3 gives none.
  std::size_t words = std::min(recordSize, extraMetricsConvertedBytes) / 4;
  for (std::size_t i = 0; i < recordCount; ++i) {
    const uint8_t* record = from + recordSize * i;
    uint8_t* out = to + recordSize * i;
    copySwapLongs(record, out, words);
    // 4 * words never exceeds recordSize, so the zeroed tail is never negative. With size 6 it is
    // bytes 4 and 5, and with size 3 it is the whole record.
    std::memset(out + 4 * words, 0, recordSize - 4 * words);
  }
}
