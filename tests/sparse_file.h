// SPDX-License-Identifier: MIT
// Huge files that cost nothing: some bytes, and holes everywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint64_t kEightTebibytes = uint64_t{8} << 40;

struct SparsePiece {
  uint64_t offset;
  std::string bytes;
};

/// Makes path hold the pieces at their offsets, zeros (a hole) between them,
/// and be at least size bytes long; returns path. Fails the test when the
/// file system refuses.
std::string writeSparseFile(const std::string& path, const std::vector<SparsePiece>& pieces, uint64_t size = 0);

/// The same with head at the start.
inline std::string writeSparseFile(const std::string& path, const std::string& head, uint64_t size) {
  return writeSparseFile(path, std::vector<SparsePiece>{{0, head}}, size);
}
