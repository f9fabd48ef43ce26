// SPDX-License-Identifier: MIT
// libFuzzer target: the textual property-list parser, after the text-file decoding.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzPropertyListText({reinterpret_cast<const char*>(data), size}, false);
  return 0;
}
