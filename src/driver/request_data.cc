#include "driver/request_data.h"

TRStringTable* sTable = nullptr;
bool inServicesDir = false;

std::vector<TPString> searchForPlatformServiceProviders() { return {}; }

void processRequestData(const uint8_t* /*applicationListBytes*/, std::size_t /*applicationListLength*/,
                        const std::vector<TPString>& /*extraSearchPaths*/,
                        const std::vector<TPString>& /*platformProviders*/, TPMutableData& /*imageBuffer*/,
                        bool /*printContent*/) {
  // The search and the image assembly are not built yet: the image stays empty.
}
