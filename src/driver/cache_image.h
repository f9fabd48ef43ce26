// SPDX-License-Identifier: MIT
// The service cache image: a header, the entry table, the string area and
// the indirect list area laid out as one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cache/cache_format.h"
#include "platform/tp_data.h"

/// Lays the entry table, sTable and the indirect list area out as the cache
/// image, in this machine's byte order, and appends it to imageBuffer
/// (nothing when no entry was accepted). Then ends the run's tables
/// (releaseRun): every module is back at its start.
void assembleCacheImage(TPMutableData& imageBuffer);

/// The image that starts at imageStart in imageBuffer: printed when
/// printContent is set, then converted to the file's byte order.
void finishCacheImage(TPMutableData& imageBuffer, std::size_t imageStart, bool printContent);
