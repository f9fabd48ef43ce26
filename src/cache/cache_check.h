// SPDX-License-Identifier: MIT
// Reads a cache file as it is stored (big-endian) and checks every
// structural rule of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

/// The first rule a cache breaks: what, and at which byte offset.
struct CacheProblem {
  std::string rule;
  std::size_t offset = 0;
};

/// None for a valid cache (an empty file is the valid cache of a run that
/// found no service); else the first broken rule.
std::optional<CacheProblem> checkCacheImage(std::span<const uint8_t> file);
