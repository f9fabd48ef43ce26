// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary locale variables turned into the user's
// languages (offercache_user_languages without the environment).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "locale_languages_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzLocaleLanguages(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
