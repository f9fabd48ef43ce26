// SPDX-License-Identifier: MIT
// Small Mach-O, universal and ELF files built byte by byte, for the tests of
// the object-file reader and for its fuzzing seeds. Each builder also says
// where its header fields lie, so that a test can break one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestSection {
  std::string segment;  // Mach-O only
  std::string name;
  std::string bytes;
  /// Mach-O section flags (the type in the low byte; 1 is zero-fill).
  uint32_t machOFlags = 0;
  /// ELF section type (1 program bits, 8 no bits).
  uint32_t elfType = 1;
};

/// Writes value at offset in the given byte order.
void putWord(std::string& bytes, std::size_t offset, uint64_t value, std::size_t width, bool bigEndian);

/// A Mach-O file: the header, one other load command, one segment command per
/// segment (in order of first appearance), then the section bytes in order;
/// a zero-fill section has no bytes in the file. So the last section's bytes
/// end the file.
struct TestMachO {
  std::string bytes;
  bool wide = false;
  bool bigEndian = false;
  std::size_t ncmdsAt = 16;
  std::size_t sizeofcmdsAt = 20;
  std::size_t firstCommandAt = 0;  // the command before the segments
  std::size_t firstSegmentAt = 0;
  std::size_t firstSectionAt = 0;  // of the first segment
  std::size_t sectionSize = 0;
  /// Offsets within a section entry.
  std::size_t sectionSizeField() const { return wide ? 40 : 36; }
  std::size_t sectionOffsetField() const { return wide ? 48 : 40; }
  std::size_t nsectsAt() const { return firstSegmentAt + (wide ? 64 : 48); }
};
TestMachO buildMachO(bool wide, bool bigEndian, const std::vector<TestSection>& sections,
                     uint32_t cputype = 0x01000007);

/// A universal file of the given slices (CPU type, thin image), each aligned
/// to 16 bytes, the last ending the file.
std::string buildUniversal(bool wide, const std::vector<std::pair<uint32_t, std::string>>& slices);

/// An ELF file: the header, the section bytes in order, the section-name
/// table, then the section headers (the null section, the given sections,
/// the name table last). A no-bits section has no bytes in the file.
struct TestELF {
  std::string bytes;
  bool wide = false;
  bool bigEndian = false;
  std::size_t shoffAt = 0;
  std::size_t shentsizeAt = 0;
  std::size_t shnumAt = 0;
  std::size_t shstrndxAt = 0;
  std::size_t sectionHeadersAt = 0;
  std::size_t entrySize = 0;
  /// The header of section index (0 is the null section).
  std::size_t headerAt(std::size_t index) const { return sectionHeadersAt + index * entrySize; }
  std::size_t typeField() const { return 4; }
  std::size_t offsetField() const { return wide ? 24 : 16; }
  std::size_t sizeField() const { return wide ? 32 : 20; }
};
TestELF buildELF(bool wide, bool bigEndian, const std::vector<TestSection>& sections);
