// SPDX-License-Identifier: MIT
// Valid cache images of any size up to the format's limits, made without a
// run: for the reader library's memory test and its benchmark.
#pragma once

#include <cstdint>
#include <vector>

/// A cache of entryCount message entries (at most 32767) spread over
/// groupCount type groups in turn (entry n is in group n % groupCount).
/// Group 0 has no types; group g > 0 sends "send<g>" and, when g is odd,
/// returns "return<g>"; its entries share the title "Title <g>" (default
/// language) and the key "K". Each entry's message is "message<n>".
std::vector<uint8_t> syntheticCache(uint32_t entryCount, uint32_t groupCount);
