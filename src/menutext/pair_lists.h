// SPDX-License-Identifier: MIT
// Appending pairs to the menu-title and key-equivalent lists of the entry
// under construction.
#pragma once

#include <cstdint>

#include "entries/service_entry.h"

/// Appends (first, second) to a pair list of pairListMaxWords + 1 words and
/// advances count by 2; a pair that would not fit, or that has a 0 word, is
/// dropped silently.
void appendPair(uint32_t* list, int32_t& count, uint32_t first, uint32_t second);
