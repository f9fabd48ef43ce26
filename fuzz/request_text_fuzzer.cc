// SPDX-License-Identifier: MIT
// libFuzzer target: a provider's request text, line by line into entries.
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "request_text_harness.h"

namespace {

std::string providerDir;

void removeProviderDir() {
  std::error_code ignored;
  std::filesystem::remove_all(providerDir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char pattern[] = "/tmp/offerscan-request-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  providerDir = pattern;
  makeRequestFuzzProvider(providerDir);
  std::atexit(removeProviderDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzRequestText({reinterpret_cast<const char*>(data), size}, providerDir.c_str());
  return 0;
}
