// SPDX-License-Identifier: MIT
#include "legacy/request_provider.h"

#include <cstring>
#include <memory>

#include "entries/search_report.h"
#include "legacy/request_stream.h"
#include "legacy/request_text.h"

namespace {

struct StreamCloser {
  void operator()(TRMemoryStream* stream) const { TRCloseMemory(stream, 0); }
};

}  // namespace

void obsoleteProcessFile(const char* path, const TPRegularFile* opened) {
  if (path == nullptr || strnlen(path, requestPathBufferSize) >= requestPathBufferSize) return;
  // The path buffer becomes the provider's directory once the text is found.
  char providerDir[requestPathBufferSize];
  std::strcpy(providerDir, path);
  bool isBundle = false;
  bool providerRunnable = true;
  // Closed however the reading ends: a full string table raises.
  const char* route = nullptr;
  std::unique_ptr<TRMemoryStream, StreamCloser> stream(
      openStreamOnServices(providerDir, &isBundle, &providerRunnable, &route, opened));
  if (!stream) {
    reportFileSkipped(TPString::stringWithCString(path), "no services property list and no request text");
    return;
  }
  // The path becomes a string object only for a listener.
  if (searchReport) reportProviderRead(TPString::stringWithCString(path), route);

  const char* data = nullptr;
  int length = 0;
  int capacity = 0;
  TRGetMemoryBuffer(stream.get(), &data, &length, &capacity);
  if (!isBundle) {
    char* slash = std::strrchr(providerDir, '/');
    if (slash != nullptr) *slash = '\0';
  }
  if (length > 0) processRequestText(data, static_cast<std::size_t>(length), providerDir, providerRunnable);
}
