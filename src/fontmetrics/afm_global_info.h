// SPDX-License-Identifier: MIT
// The 484-byte global information block of a font-metrics record: where its
// section offsets and counts lie, and its conversion to the opposite byte
// order.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t afmGlobalInfoSize = 484;

/// Byte offsets of the fields the byte swapper reads or rewrites.
enum AFMGlobalField : std::size_t {
  afmCodeTablesOffset = 80,  // u32, in codeTablesStack
  afmHasCharValues = 96,     // u16: non-zero when the per-character values exist
  afmLongPairs = 98,         // u8: non-zero when pair entries are 12 bytes, else 8
  afmCodeArrayOffset = 100,  // u32, in metricsStack, like every offset up to 144
  afmCharValuesOffset = 104,
  afmCharMetricsOffset = 108,
  afmCharCount = 112,
  afmEntries12Offset = 116,
  afmEntries12Count = 120,
  afmRawWordsOffset = 124,
  afmRawWordsCount = 128,
  afmPairsOffset = 132,
  afmPairCount = 136,
  afmEntries20Offset = 140,
  afmEntries20Count = 144,
  afmAux1Offset = 148,  // u32, in auxStack, like 156
  afmAux1Count = 152,
  afmAux2Offset = 156,
  afmAux2Count = 160,
  afmCodeTableCountLess1 = 448,  // u8: number of code tables minus 1
  afmCodeArrayFirst = 460,       // u32: the code array holds word 464 - word 460 elements
  afmCodeArrayEnd = 464,
  afmExtraMetricsOffset = 476,  // u32, in metricsStack
  afmExtraMetricsSize = 480,    // u16: bytes of one character's extra metrics
};

/// Converts a global information block in place to the opposite byte order,
/// field by field; the byte fields stay as they are.
void _TRSwapGlobalInfo(void* globalInfo);
