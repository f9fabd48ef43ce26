// SPDX-License-Identifier: MIT
// Copies of font-metrics numbers into the opposite byte order. Each routine
// reads its source and writes its destination a word at a time, so neither
// needs to be aligned, and source and destination may be the same memory.
#pragma once

#include <cstddef>
#include <cstdint>

/// Copies count 32-bit words, reversing the byte order of each.
void copySwapLongs(const void* source, void* destination, std::size_t count);

/// Copies count 16-bit words, swapping the two bytes of each.
void copySwapShorts(const void* source, void* destination, std::size_t count);

/// Size of one character-metrics record.
inline constexpr std::size_t afmCharMetricsSize = 32;

/// Copies count 32-byte character-metrics records: bytes 0-1 as a 16-bit
/// word, byte 2 as it is, byte 3 zero, bytes 4-31 as seven 32-bit words.
void copySwapCharMetrics(const void* source, void* destination, std::size_t count);

/// Copies recordCount records of recordSize bytes: the first 16 bytes at most
/// (whole words of them) as 32-bit words, the rest of each record zero.
void copySwapExtraCharMetrics(const void* source, void* destination, std::size_t recordSize, std::size_t recordCount);
