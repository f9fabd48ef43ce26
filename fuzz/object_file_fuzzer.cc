// SPDX-License-Identifier: MIT
// libFuzzer target: the Mach-O, universal and ELF section reader.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzObjectFile({reinterpret_cast<const char*>(data), size});
  return 0;
}
