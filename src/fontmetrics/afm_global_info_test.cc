// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_global_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The global block's layout: every byte in exactly one row.
struct GlobalRow {
  std::size_t offset;
  std::size_t count;
  // The widths are 4 or 2 for numbers, and 1 for bytes the swapper must leave as they are.
  std::size_t width;  // 4 or 2: numbers; 1: bytes left as they are
};

// Unlike the swapper's own table, these rows also list the byte runs, so together they cover the
// block from 0 to 484 with no gap.
const GlobalRow globalRows[] = {
    {0, 6, 4},   {24, 2, 1},   {26, 1, 2},  {28, 13, 4}, {80, 1, 4},  {84, 12, 1},   {96, 1, 2},
    {98, 2, 1},  {100, 16, 4}, {164, 4, 1}, {168, 5, 4}, {188, 1, 4}, {192, 256, 1}, {448, 2, 1},
    {450, 1, 2}, {452, 4, 1},  {456, 5, 4}, {476, 1, 4}, {480, 1, 2}, {482, 1, 2},
};

TEST(SwapGlobalInfo, ConvertsNumbersAndLeavesBytes) {
  std::size_t covered = 0;
  for (const GlobalRow& row : globalRows) {
    // Each row must start where the previous one ended, and the total must come to exactly
    // afmGlobalInfoSize.
    ASSERT_EQ(row.offset, covered);
    covered += row.count * row.width;
  }
  ASSERT_EQ(covered, afmGlobalInfoSize);

  Bytes original(afmGlobalInfoSize);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7 + 3);
  Bytes block = original;
  _TRSwapGlobalInfo(block.data());
  for (const GlobalRow& row : globalRows) {
    for (std::size_t i = 0; i < row.count * row.width; ++i) {
      std::size_t at = row.offset + i;
      // For a number, byte i takes the byte at the mirrored place in its word: with width 4, at
      // offset 0 and i = 1, that is byte 2. Bytes of width 1 stay in place.
      std::size_t mirrored = row.width == 1 ? at : at - i % row.width + (row.width - 1 - i % row.width);
      EXPECT_EQ(block[at], original[mirrored]) << "byte " << at;
    }
  }
  // A second swap must give back the original block, so applying the conversion twice undoes it.
  _TRSwapGlobalInfo(block.data());
  EXPECT_EQ(block, original);
}

}  // namespace
