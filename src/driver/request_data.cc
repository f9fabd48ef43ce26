// SPDX-License-Identifier: MIT
#include "driver/request_data.h"

#include "driver/cache_image.h"
#include "driver/provider_search.h"
#include "entries/file_tests.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"
#include "menutext/lproj_strings.h"
#include "platform/tp_path_anchor.h"
#include "plist/pasteboard_types.h"

std::vector<TPString> searchForPlatformServiceProviders() { return {}; }

void processRequestData(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                        const std::vector<TPString>& extraSearchPaths,
                        const std::vector<TPString>& platformProviders, TPMutableData& imageBuffer,
                        bool printContent) {
  const std::size_t imageStart = imageBuffer.length();
  resetServiceEntries();
  resetIndirectLists();
  resetPasteboardTypes();
  resetMenuText();
  resetFileTests();
  TPResetPathAnchors();
  TRDestroyStringTable(sTable);  // left over only when an earlier build was cut short
  sTable = TRCreateStringTable(stackHeap, 1024, 65536, 0);
  if (sTable) {
    inServicesDir = false;
    // Offset 0 is the empty string, so that a 0 field means "not given".
    TRStringTableInsert(sTable, "", nullptr);
    rmCount = 0;

    searchProviders(applicationListBytes, applicationListLength, extraSearchPaths, platformProviders);

    assembleCacheImage(imageBuffer);
  }
  finishCacheImage(imageBuffer, imageStart, printContent);
}
