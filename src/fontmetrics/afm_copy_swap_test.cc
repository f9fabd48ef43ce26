// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_copy_swap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CopySwap, LongsAndShortsReverseEachWord) {
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The 0xEE filler shows that the ninth byte, past two words, is never written.
  Bytes longs(9, 0xEE);
  copySwapLongs(source.data(), longs.data(), 2);
  EXPECT_EQ(longs, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 0xEE}));

  Bytes shorts(9, 0xEE);
  // Starting one byte in on both sides, the three shorts come from source bytes 2 to 7, giving 3,2
  // 5,4 7,6 and leaving the first and last two bytes as filler.
  copySwapShorts(source.data() + 1, shorts.data() + 1, 3);  // unaligned both sides
  EXPECT_EQ(shorts, (Bytes{0xEE, 3, 2, 5, 4, 7, 6, 0xEE, 0xEE}));

  Bytes inPlace = source;
  // Swapping in place twice restores the bytes, which shows that source and destination may be the
  // same memory.
  copySwapLongs(inPlace.data(), inPlace.data(), 2);
  copySwapLongs(inPlace.data(), inPlace.data(), 2);
  EXPECT_EQ(inPlace, source);

  Bytes untouched(4, 0xEE);
  // A count of 0 must leave the destination filler untouched for both widths.
  copySwapLongs(source.data(), untouched.data(), 0);
  copySwapShorts(source.data(), untouched.data(), 0);
  EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

TEST(CopySwap, CharMetricsRecords) {
  Bytes source(2 * afmCharMetricsSize);
  // Values 1 to 64 make every byte of the two records different, so a byte taken from the wrong
  // position shows up.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
  Bytes out(source.size(), 0xEE);
  copySwapCharMetrics(source.data(), out.data(), 2);
  for (std::size_t r = 0; r < 2; ++r) {
    const uint8_t* in = source.data() + 32 * r;
    const uint8_t* got = out.data() + 32 * r;
    EXPECT_EQ(got[0], in[1]);
    EXPECT_EQ(got[1], in[0]);
    EXPECT_EQ(got[2], in[2]);
    // The source holds a non-zero byte 3 (4 or 36), yet the output byte must be 0.
    EXPECT_EQ(got[3], 0);
    for (std::size_t w = 4; w < 32; w += 4) {
      EXPECT_EQ((Bytes{got[w], got[w + 1], got[w + 2], got[w + 3]}), (Bytes{in[w + 3], in[w + 2], in[w + 1], in[w]}))
          << "record " << r << " byte " << w;
    }
  }
}

TEST(CopySwap, ExtraCharMetricsConvertAtMostSixteenBytes) {
  struct Case {
    std::size_t recordSize;
    std::size_t convertedWords;
  };
  // The sizes cover the cap at 16 bytes (20 and 24), exact fits (16 and 8), a trailing half word
  // (6 gives one word, with bytes 4 and 5 zeroed) and a record smaller than a word (3, all zeros).
  for (Case c : {Case{20, 4}, Case{16, 4}, Case{8, 2}, Case{6, 1}, Case{3, 0}, Case{24, 4}}) {
    const std::size_t count = 3;
    Bytes source(c.recordSize * count);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0x80 + i);
    Bytes out(source.size(), 0xEE);
    copySwapExtraCharMetrics(source.data(), out.data(), c.recordSize, count);
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t b = 0; b < c.recordSize; ++b) {
        std::size_t at = r * c.recordSize + b;
        // Inside the converted words, byte b comes from the mirrored position within its own word,
        // (b / 4) * 4 + 3 - b % 4; for example, b = 1 reads source byte 2. Every later byte is
        // expected to be 0.
        uint8_t expected = b < 4 * c.convertedWords ? source[r * c.recordSize + (b / 4) * 4 + 3 - b % 4] : 0;
        EXPECT_EQ(out[at], expected) << "size " << c.recordSize << " record " << r << " byte " << b;
      }
    }
  }
}

}  // namespace
