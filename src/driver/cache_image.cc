// SPDX-License-Identifier: MIT
#include "driver/cache_image.h"

#include <cstdlib>

#include "driver/byte_swap.h"
#include "driver/request_data.h"
#include "driver/verbose_dump.h"
#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "legacy/run_start.h"
#include "platform/tp_format.h"

namespace {

// Adds 3 and clears the two low bits: 229 becomes 232 and 124 stays 124, so the list area starts
// on a four-byte boundary.
constexpr uint32_t roundUpTo4(uint32_t n) { return (n + 3) & ~uint32_t{3}; }

}  // namespace

void assembleCacheImage(TPMutableData& imageBuffer) {
  void* stringsBase = nullptr;
  int32_t stringsUsed = 0;
  // stringsBase stays null when there is no sTable, which sends the run down the early return
  // below.
  if (sTable) TRGetStringTableInfo(sTable, &stringsBase, &stringsUsed, nullptr, nullptr, nullptr, nullptr);
  if (!list || !stringsBase) {
    // Nothing accepted: the image stays empty. The tables still go.
    releaseRun();
    return;
  }

  int32_t headCount = getHeads();
  // A mismatch is only logged: the header takes the count getHeads returned, and the image is
  // still written.
  if (runningHeadCount != headCount) TPLog("offerscan: headcount wrong");

  TRRMHeader header{};
  header.version = cacheFormatVersion;
  header.entryCount = rmCount;
  header.entrySize = cacheEntrySize;
  header.entriesOffset = cacheHeaderSize;
  header.stringsSize = static_cast<uint32_t>(stringsUsed);
  // The string area follows the entry table: one 48-byte entry after the 44-byte header puts it at
  // 92.
  header.stringsOffset = header.entriesOffset + header.entrySize * static_cast<uint32_t>(rmCount);
  header.listWords = static_cast<uint32_t>(islLength);
  header.listsOffset = roundUpTo4(header.stringsOffset + header.stringsSize);
  header.headCount = headCount;
  // The heads list is the last headCount words of the list area plus its zero terminator: 8 words
  // at 124 with one head give 124 + 4 * (8 - 1 - 1) = 148.
  header.headsOffset = header.listsOffset + 4 * (header.listWords - static_cast<uint32_t>(headCount) - 1);
  header.reserved = 0;

  // Sized once: an image grown by its appends would be copied and its pages
  // touched afresh at every doubling.
  std::size_t imageSize =
      indirectStrings ? header.listsOffset + 4 * header.listWords : header.stringsOffset + header.stringsSize;
  imageBuffer.reserveCapacity(imageBuffer.length() + imageSize);
  imageBuffer.appendBytes(&header, sizeof header);
  imageBuffer.appendBytes(list, static_cast<std::size_t>(rmCount) * sizeof(TRRMEntry));
  imageBuffer.appendBytes(stringsBase, static_cast<std::size_t>(stringsUsed));
  if (indirectStrings) {
    static const uint8_t padding[3] = {0, 0, 0};
    // Zero to three zero bytes, the gap roundUpTo4 opened: strings ending at 229 get three.
    imageBuffer.appendBytes(padding, header.listsOffset - header.stringsOffset - header.stringsSize);
    imageBuffer.appendBytes(indirectStrings, static_cast<std::size_t>(islLength) * sizeof(uint32_t));
  }
  releaseRun();
}

void finishCacheImage(TPMutableData& imageBuffer, std::size_t imageStart, bool printContent) {
  // Nothing appended since imageStart means no accepted entry, so nothing is printed or converted.
  if (imageBuffer.length() <= imageStart) return;
  uint8_t* image = imageBuffer.mutableBytes() + imageStart;
  // The dump reads native numbers, so it comes before the conversion.
  if (printContent) printRMData(image);
  swapOutRMData(image);
}
