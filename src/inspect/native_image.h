// SPDX-License-Identifier: MIT
// A stored cache with every number turned into this machine's order, as the
// run prints its image before it writes it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

/// Only for a cache that checkCacheImage accepted.
std::vector<uint8_t> nativeImageFromCache(std::span<const uint8_t> file);
