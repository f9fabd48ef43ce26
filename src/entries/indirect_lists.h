// SPDX-License-Identifier: MIT
// The indirect list area: one array of 32-bit words holding every list of
// the entry table (type lists, menu items, key equivalents, heads), each
// closed by a 0 word and named by the word index of its first value. A list
// equal to a stored list, or to the tail of one, is not stored again.
#pragma once

#include <cstdint>

/// The area, or null before the first list is stored.
extern uint32_t* indirectStrings;
/// Words in use (1 when the area is created) and capacity in words.
extern int32_t islLength;
extern int32_t islSize;

/// Stores values[0..count) with a 0 terminator (written into values[count])
/// and returns the index of the stored run, sharing an equal run or tail
/// already in the area; sorts the values first when sort is set. Returns 0
/// for a count of 0 or null values.
int32_t addToIndirectStringList(uint32_t* values, int32_t count, bool sort);

/// Sorts the 0-terminated values in place, ascending as signed numbers.
void sortList(uint32_t* values);

/// Appends the heads list (the numbers of the entries whose isHead is set)
/// as the last list of the area and returns how many heads it holds.
int32_t getHeads();

/// Cuts the area back to length words, taking off the lists stored after
/// that point; a length of 0 or less frees the area.
void truncateIndirectStrings(int32_t length);

/// Frees the area and returns the module to its start state.
void resetIndirectLists();
