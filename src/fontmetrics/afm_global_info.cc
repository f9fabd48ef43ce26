// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_global_info.h"

#include "fontmetrics/afm_copy_swap.h"

namespace {

// The block's runs of numbers; the bytes between them are flags, names and
// padding.
struct NumberRun {
  std::size_t offset;
  std::size_t count;
  std::size_t width;
};

constexpr NumberRun numberRuns[] = {
    {0, 6, 4},   {26, 1, 2},  {28, 13, 4}, {80, 1, 4},  {96, 1, 2},  {100, 16, 4}, {168, 5, 4},
    {188, 1, 4}, {450, 1, 2}, {456, 5, 4}, {476, 1, 4}, {480, 1, 2}, {482, 1, 2},
};

}  // namespace

void _TRSwapGlobalInfo(void* globalInfo) {
  auto* block = static_cast<uint8_t*>(globalInfo);
  for (const NumberRun& run : numberRuns) {
    uint8_t* at = block + run.offset;
    if (run.width == 4) {
      copySwapLongs(at, at, run.count);
    } else {
      copySwapShorts(at, at, run.count);
    }
  }
}
