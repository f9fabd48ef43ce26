#include "driver/request_data.h"

#include "driver/cache_image.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"

TRStringTable* sTable = nullptr;
bool inServicesDir = false;

std::vector<TPString> searchForPlatformServiceProviders() { return {}; }

void processRequestData(const uint8_t* /*applicationListBytes*/, std::size_t /*applicationListLength*/,
                        const std::vector<TPString>& /*extraSearchPaths*/,
                        const std::vector<TPString>& /*platformProviders*/, TPMutableData& imageBuffer,
                        bool printContent) {
  const std::size_t imageStart = imageBuffer.length();
  resetServiceEntries();
  resetIndirectLists();
  TRDestroyStringTable(sTable);  // left over only when an earlier build was cut short
  sTable = TRCreateStringTable(stackHeap, 1024, 65536, 0);
  if (sTable) {
    inServicesDir = false;
    // Offset 0 is the empty string, so that a 0 field means "not given".
    TRStringTableInsert(sTable, "", nullptr);
    rmCount = 0;

    // ---- The provider search goes here: the application list, the
    // platform's providers, then the search directories. ----

    assembleCacheImage(imageBuffer);
  }
  finishCacheImage(imageBuffer, imageStart, printContent);
}
