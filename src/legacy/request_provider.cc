// SPDX-License-Identifier: MIT
#include "legacy/request_provider.h"

#include "entries/search_report.h"
#include "legacy/request_stream.h"
#include "legacy/request_text.h"

// A path over requestPathMaxLength is dropped before anything is opened.
void obsoleteProcessFile(const ProviderFile& provider) {
  if (provider.path.fileSystemRepresentation().size() > requestPathMaxLength) return;
  // Closed however the reading ends: a full string table raises.
  RequestText found = openStreamOnServices(provider);
  if (!found.stream) {
    reportFileSkipped(provider.path, "no services property list and no request text");
    return;
  }
  // The route taken is reported only when a search report was asked for.
  if (searchReport) reportProviderRead(provider.path, found.route);

  const char* data = nullptr;
  int length = 0;
  int capacity = 0;
  TRGetMemoryBuffer(found.stream.get(), &data, &length, &capacity);
  // Only a buffer with a positive length is parsed, with the provider's directory for relative
  // executables and its runnable state. An empty text adds no entry.
  if (length > 0) {
    processRequestText(data, static_cast<std::size_t>(length), found.providerDir.c_str(), found.providerRunnable);
  }
}
