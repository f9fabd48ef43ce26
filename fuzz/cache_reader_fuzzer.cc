// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes opened as a cache through liboffercache,
// and every query asked of what opens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cache_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzCacheReader(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
