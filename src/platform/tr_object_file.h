// SPDX-License-Identifier: MIT
// Finding a section of an object file: Mach-O (32- and 64-bit, either byte
// order, universal files) and ELF (32- and 64-bit, either byte order). Only
// the headers and tables that lead to the section are read, never the whole
// file: executables can be hundreds of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/tp_regular_file.h"

/// Where a section's bytes lie in the file.
struct TRFileRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// The bytes of an object file as the section readers take them: in memory,
/// or piece by piece from an open file.
class TRObjectBytes {
 public:
  explicit TRObjectBytes(std::string_view memory) : memory_(memory), size_(memory.size()) {}
  explicit TRObjectBytes(const TPRegularFile& file) : file_(&file), size_(file.size()) {}

  uint64_t size() const { return size_; }
  /// The n bytes from off, valid while this object lives; none when they do
  /// not lie within the file, are more than TPFileSizeLimit (no header or
  /// table of a real file comes near it), or cannot all be read.
  std::optional<std::string_view> read(uint64_t off, uint64_t n);

 private:
  std::string_view memory_;
  const TPRegularFile* file_ = nullptr;
  uint64_t size_;
  std::vector<std::vector<uint8_t>> pieces_;  // what was read from the file; moving one keeps its bytes in place
};

/// Whether the first bytes of a file (at least four) name a format read here.
bool TRHasObjectFileMagic(std::string_view firstBytes);

/// The range of section sectionName of segment segmentName. None when the
/// bytes are no object file, are malformed or truncated, lack the section,
/// or the section has no bytes in the file (size 0, zero-fill, no-bits). A
/// range given always lies within the file and is never empty.
std::optional<TRFileRange> TRFindObjectFileSection(TRObjectBytes& file, std::string_view segmentName,
                                                   std::string_view sectionName);
/// The same over bytes in memory.
std::optional<TRFileRange> TRFindObjectFileSection(std::string_view file, std::string_view segmentName,
                                                   std::string_view sectionName);

/// Mach-O: the section whose own section and segment names match; in a
/// universal file, only the slice for this processor, else the first.
std::optional<TRFileRange> TRFindMachOSection(TRObjectBytes& file, std::string_view segmentName,
                                              std::string_view sectionName);

/// ELF: "__TEXT", "__text" names ".text"; any other pair names the section
/// whose name is sectionName (the segment is not checked).
std::optional<TRFileRange> TRFindELFSection(TRObjectBytes& file, std::string_view segmentName,
                                            std::string_view sectionName);
