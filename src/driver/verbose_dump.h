// SPDX-License-Identifier: MIT
// The verbose dump: the assembled cache image printed on standard output.
#pragma once

#include <cstdint>

#include "entries/service_entry.h"

/// Prints the whole image (in this machine's byte order).
void printRMData(const void* image);
/// Prints one entry; number counts from 1.
void printEntry(const TRRMEntry* entry, int number, const char* strings, const uint32_t* lists);
/// Prints the list at index: every element a string when allStrings is set,
/// else string and character alternately.
void istrings(uint32_t index, const char* strings, const uint32_t* lists, bool allStrings);
