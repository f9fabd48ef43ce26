// Finding a section in the bytes of an object file: Mach-O (32- and 64-bit,
// either byte order, universal files) and ELF (32- and 64-bit, either byte
// order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/// Where a section's bytes lie in the file.
struct TRFileRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// Whether the first bytes of a file (at least four) name a format read here.
bool TRHasObjectFileMagic(std::string_view firstBytes);

/// The range of section sectionName of segment segmentName. None when the
/// bytes are no object file, are malformed or truncated, lack the section,
/// or the section has no bytes in the file (size 0, zero-fill, no-bits). A
/// range given always lies within file and is never empty.
std::optional<TRFileRange> TRFindObjectFileSection(std::string_view file, std::string_view segmentName,
                                                   std::string_view sectionName);

/// Mach-O: the section whose own section and segment names match; in a
/// universal file, only the slice for this processor, else the first.
std::optional<TRFileRange> TRFindMachOSection(std::string_view file, std::string_view segmentName,
                                              std::string_view sectionName);

/// ELF: "__TEXT", "__text" names ".text"; any other pair names the section
/// whose name is sectionName (the segment is not checked).
std::optional<TRFileRange> TRFindELFSection(std::string_view file, std::string_view segmentName,
                                            std::string_view sectionName);
