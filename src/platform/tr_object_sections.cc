#include "platform/tr_object_sections.h"

// Placeholder until the object-file reader lands: no file has sections yet.
TRMemoryStream* TRGetStreamOnSection(const char* /*path*/, const char* /*segmentName*/, const char* /*sectionName*/) {
  return nullptr;
}
