// SPDX-License-Identifier: MIT
#include "driver/byte_swap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "cache/cache_format.h"

namespace {

// The image is a byte buffer: each word's bytes are reversed where they
// lie, with no read through a cast (and possibly misaligned) pointer.
template <std::size_t WordSize>
void swapWords(void* words, std::size_t count) {
  auto* bytes = static_cast<uint8_t*>(words);
  for (std::size_t i = 0; i < count; ++i, bytes += WordSize) std::reverse(bytes, bytes + WordSize);
}

// Converts one entry record, run of numbers by run of numbers.
void swapEntry(uint8_t* entry, uint32_t version) {
  for (const EntryNumberRun& run : entryNumberRuns) {
    if (run.newerThan2 && version <= 2) break;  // older records end after the flags
    if (run.width == 4) {
      swapLongs(entry + run.offset, run.count);
    } else {
      swapShorts(entry + run.offset, run.count);
    }
  }
}

// Converts the entries and the list area, with counts and offsets taken
// from a native copy of the header.
void swapBody(uint8_t* bytes, const TRRMHeader& header) {
  for (int32_t i = 0; i < header.entryCount; ++i) {
    swapEntry(bytes + header.entriesOffset + static_cast<std::size_t>(i) * header.entrySize, header.version);
  }
  swapLongs(bytes + header.listsOffset, header.listWords);
}

}  // namespace

void swapLongs(void* words, std::size_t count) { swapWords<4>(words, count); }

void swapShorts(void* words, std::size_t count) { swapWords<2>(words, count); }

void swapOutRMData(void* image) {
  if constexpr (std::endian::native == std::endian::big) return;
  auto* bytes = static_cast<uint8_t*>(image);
  // Every count and offset is read from a native copy of the header.
  TRRMHeader header;
  std::memcpy(&header, bytes, sizeof header);
  swapLongs(bytes, header.entriesOffset / 4);
  swapBody(bytes, header);
}

void swapInRMData(void* image) {
  if constexpr (std::endian::native == std::endian::big) return;
  auto* bytes = static_cast<uint8_t*>(image);
  swapLongs(bytes, sizeof(TRRMHeader) / 4);
  TRRMHeader header;
  std::memcpy(&header, bytes, sizeof header);
  swapBody(bytes, header);
}
