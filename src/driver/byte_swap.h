// SPDX-License-Identifier: MIT
// Byte-order conversion of the cache image into the file's order
// (big-endian), and the word swaps it is made of.
#pragma once

#include <cstddef>

/// Reverses the bytes of count consecutive 32-bit words in place.
void swapLongs(void* words, std::size_t count);
/// Swaps the two bytes of count consecutive 16-bit words in place.
void swapShorts(void* words, std::size_t count);
/// Converts a complete cache image in this machine's order to big-endian,
/// in place; on a big-endian machine it is already so and stays untouched.
void swapOutRMData(void* image);
/// The reverse: converts a complete big-endian cache image to this
/// machine's order, in place.
void swapInRMData(void* image);
