#include "legacy/request_provider.h"

// Placeholder until request sections are read: such providers add nothing.
void obsoleteProcessFile(const char* /*path*/) {}
