// The service cache image: a header, the entry table, the string area and
// the indirect list area laid out as one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/tp_data.h"

/// The image header: eleven 32-bit words. Offsets count bytes from the
/// start of the image.
struct TRRMHeader {
  uint32_t version;
  int32_t entryCount;
  uint32_t entrySize;
  uint32_t entriesOffset;
  uint32_t stringsSize;
  uint32_t stringsOffset;
  uint32_t listWords;
  uint32_t listsOffset;
  int32_t headCount;
  uint32_t headsOffset;  // the first entry number of the heads list
  uint32_t reserved;
};
static_assert(sizeof(TRRMHeader) == 44);

inline constexpr uint32_t cacheFormatVersion = 3;

/// Lays the entry table, sTable and the indirect list area out as the cache
/// image, in this machine's byte order, and appends it to imageBuffer
/// (nothing when no entry was accepted). Frees the entry table and the list
/// area and destroys sTable.
void assembleCacheImage(TPMutableData& imageBuffer);

/// The image that starts at imageStart in imageBuffer: printed when
/// printContent is set, then converted to the file's byte order.
void finishCacheImage(TPMutableData& imageBuffer, std::size_t imageStart, bool printContent);
