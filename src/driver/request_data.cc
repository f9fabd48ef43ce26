// SPDX-License-Identifier: MIT
#include "driver/request_data.h"

#include "driver/cache_image.h"
#include "driver/provider_search.h"
#include "legacy/run_start.h"

std::vector<TPString> searchForPlatformServiceProviders() { return {}; }

void processRequestData(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                        const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders,
                        TPMutableData& imageBuffer, bool printContent) {
  // Recorded before the run so finishCacheImage touches only the bytes this call appends, never
  // earlier content of imageBuffer.
  const std::size_t imageStart = imageBuffer.length();
  if (startRun()) {
    searchProviders(applicationListBytes, applicationListLength, extraSearchPaths, platformProviders);
    assembleCacheImage(imageBuffer);
  }
  // Called even when startRun fails: nothing was appended past imageStart then, so it returns
  // without printing.
  finishCacheImage(imageBuffer, imageStart, printContent);
}
