// SPDX-License-Identifier: MIT
#include "object_file_builder.h"

namespace {

// Appends fixed-width integers to out in one byte order. Builders read out.size() to note where a
// field lies, then move out away as the finished file.
class Writer {
 public:
  explicit Writer(bool bigEndian) : bigEndian_(bigEndian) {}
  // Zero bytes are reserved first so that putWord can fill them in place. Bytes above width are
  // dropped: u32 of 0x100000001 writes 1.
  void word(uint64_t value, std::size_t width) {
    std::size_t at = out.size();
    out.append(width, '\0');
    putWord(out, at, value, width, bigEndian_);
  }
  void u16(uint64_t v) { word(v, 2); }
  void u32(uint64_t v) { word(v, 4); }
  void u64(uint64_t v) { word(v, 8); }
  // Pointer-sized fields take 8 bytes in a 64-bit file and 4 in a 32-bit one.
  void address(uint64_t v, bool wide) { word(v, wide ? 8 : 4); }
  // Longer names are cut to 16 bytes and shorter ones are padded with NULs, so a 16-character name
  // has no terminator.
  void name16(const std::string& name) {
    std::string field = name.substr(0, 16);
    field.resize(16, '\0');
    out += field;
  }
  // Rounds the size up with zero padding: size 44 with alignment 16 becomes (44 + 15) / 16 * 16 =
  // 48.
  void alignTo(std::size_t alignment) { out.resize((out.size() + alignment - 1) / alignment * alignment, '\0'); }
  std::string out;

 private:
  bool bigEndian_;
};

// Zero-fill is the section type 1 held in the low byte of the Mach-O flags.
bool isZeroFill(const TestSection& s) { return (s.machOFlags & 0xFF) == 1; }

}  // namespace

// Precondition: offset + width must not exceed bytes.size(), since the indexing is unchecked. For
// 0x0102 with width 2, big-endian uses shifts 8 then 0 and writes 01 02, while little-endian
// writes 02 01.
void putWord(std::string& bytes, std::size_t offset, uint64_t value, std::size_t width, bool bigEndian) {
  for (std::size_t i = 0; i < width; ++i) {
    std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
    bytes[offset + i] = static_cast<char>((value >> shift) & 0xFF);
  }
}

TestMachO buildMachO(bool wide, bool bigEndian, const std::vector<TestSection>& sections, uint32_t cputype) {
  TestMachO file;
  file.wide = wide;
  file.bigEndian = bigEndian;
  std::size_t headerSize = wide ? 32 : 28;
  std::size_t segmentSize = wide ? 72 : 56;
  file.sectionSize = wide ? 80 : 68;
  // 8 bytes of command header plus a 16-byte UUID.
  constexpr std::size_t uuidSize = 24;

  // Each segment is listed once, in order of first appearance, and becomes one segment command.
  std::vector<std::string> segments;
  for (const TestSection& s : sections) {
    bool known = false;
    for (const std::string& name : segments) known = known || name == s.segment;
    if (!known) segments.push_back(s.segment);
  }
  // Every command is counted in advance so that data can start right after them. For 32-bit with
  // two sections in one segment: 24 + 56 + 2 * 68 = 216, so data starts at 28 + 216 = 244.
  std::size_t commandsSize = uuidSize + segments.size() * segmentSize + sections.size() * file.sectionSize;
  std::size_t dataOffset = headerSize + commandsSize;

  Writer w(bigEndian);
  w.u32(wide ? 0xFEEDFACF : 0xFEEDFACE);
  w.u32(cputype);
  w.u32(3);  // cpusubtype
  w.u32(2);  // filetype: executable
  // The count is one segment command per segment plus the UUID command.
  w.u32(1 + segments.size());
  w.u32(commandsSize);
  w.u32(0);  // flags
  if (wide) w.u32(0);
  file.firstCommandAt = w.out.size();
  w.u32(0x1B);  // a UUID command, skipped by the reader
  w.u32(uuidSize);
  w.out.append(16, '\x5A');
  file.firstSegmentAt = w.out.size();

  // File offsets follow section order, and zero-fill sections get offset 0 and no bytes. With
  // sizes 10, 5 (zero-fill) and 3, starting at 244, the offsets are 244, 0 and 254.
  std::size_t next = dataOffset;
  std::vector<std::size_t> offsets;
  for (const TestSection& s : sections) {
    offsets.push_back(isZeroFill(s) ? 0 : next);
    if (!isZeroFill(s)) next += s.bytes.size();
  }
  for (const std::string& segment : segments) {
    std::size_t count = 0;
    for (const TestSection& s : sections) count += s.segment == segment;
    w.u32(wide ? 0x19 : 0x1);
    // The command size covers its own section entries. The segment's memory and file fields are
    // fixed and are not derived from the sections.
    w.u32(segmentSize + count * file.sectionSize);
    w.name16(segment);
    w.address(0x1000, wide);  // vmaddr
    w.address(0x1000, wide);  // vmsize
    w.address(0, wide);       // fileoff
    w.address(0, wide);       // filesize
    w.u32(7);                 // maxprot
    w.u32(5);                 // initprot
    w.u32(count);
    w.u32(0);  // flags
    // Zero means unset, so only the first segment's first section entry is recorded; with no
    // sections the field stays 0.
    if (file.firstSectionAt == 0) file.firstSectionAt = w.out.size();
    // Entries are grouped by segment, but their offsets come from the original section order, so
    // interleaved segments give entries whose offsets are out of order.
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const TestSection& s = sections[i];
      if (s.segment != segment) continue;
      w.name16(s.name);
      w.name16(s.segment);
      w.address(0x1000, wide);  // addr
      // The size field is the byte count even for a zero-fill section that has no bytes in the
      // file.
      w.address(s.bytes.size(), wide);
      w.u32(offsets[i]);
      w.u32(0);  // align
      w.u32(0);  // reloff
      w.u32(0);  // nreloc
      w.u32(s.machOFlags);
      w.u32(0);
      w.u32(0);
      if (wide) w.u32(0);
    }
  }
  // Bytes are appended in the order their offsets were assigned. Because commandsSize was exact,
  // the first byte lands at dataOffset.
  for (const TestSection& s : sections) {
    if (!isZeroFill(s)) w.out += s.bytes;
  }
  file.bytes = std::move(w.out);
  return file;
}

std::string buildUniversal(bool wide, const std::vector<std::pair<uint32_t, std::string>>& slices) {
  // The universal header and its entries are always big-endian, whatever the slices use.
  Writer w(true);
  w.u32(wide ? 0xCAFEBABF : 0xCAFEBABE);
  w.u32(slices.size());
  std::size_t entrySize = wide ? 32 : 20;
  // The first slice may start right after the header and every entry. For two 32-bit slices: 8 + 2
  // * 20 = 48; if the first slice is 100 bytes, the next start is 148, which rounds up to 160.
  std::size_t next = w.out.size() + slices.size() * entrySize;
  for (const auto& [cputype, image] : slices) {
    next = (next + 15) / 16 * 16;
    w.u32(cputype);
    w.u32(3);
    w.address(next, wide);
    w.address(image.size(), wide);
    w.u32(4);  // align: 2^4
    if (wide) w.u32(0);
    next += image.size();
  }
  // The padding rounds to 16 the same way the offsets were computed above, so each slice lands
  // where its entry says.
  for (const auto& slice : slices) {
    w.alignTo(16);
    w.out += slice.second;
  }
  return w.out;
}

TestELF buildELF(bool wide, bool bigEndian, const std::vector<TestSection>& sections) {
  TestELF file;
  file.wide = wide;
  file.bigEndian = bigEndian;
  file.entrySize = wide ? 64 : 40;
  std::size_t headerSize = wide ? 64 : 52;

  // The table starts with a NUL so that offset 0 is the empty name used by the null section. For
  // one ".text" section the table is "\0.text\0.shstrtab\0", with ".text" at 1 and ".shstrtab" at
  // 7.
  std::string names(1, '\0');
  std::vector<std::size_t> nameOffsets;
  for (const TestSection& s : sections) {
    nameOffsets.push_back(names.size());
    names += s.name + '\0';
  }
  std::size_t namesName = names.size();
  names += std::string(".shstrtab") + '\0';

  // A no-bits section (type 8) gets the current offset but takes no bytes, so it shares its offset
  // with the next section.
  std::vector<std::size_t> offsets;
  std::size_t next = headerSize;
  for (const TestSection& s : sections) {
    offsets.push_back(next);
    if (s.elfType != 8) next += s.bytes.size();
  }
  std::size_t namesOffset = next;
  // The section headers follow the name table directly, with no alignment padding.
  file.sectionHeadersAt = namesOffset + names.size();
  // The count covers the null section, the given sections and the name table, which is last, so
  // the name-table index is count - 1.
  std::size_t count = sections.size() + 2;

  Writer w(bigEndian);
  w.out +=
      "\x7F"
      "ELF";
  // The class byte is 2 for 64-bit and 1 for 32-bit, the data byte is 2 for big-endian and 1 for
  // little-endian, and nine NULs complete the 16 identification bytes.
  w.out += static_cast<char>(wide ? 2 : 1);
  w.out += static_cast<char>(bigEndian ? 2 : 1);
  w.out += '\x01';  // version
  w.out.append(9, '\0');
  w.u16(1);            // e_type: relocatable
  w.u16(62);           // e_machine
  w.u32(1);            // e_version
  w.address(0, wide);  // e_entry
  w.address(0, wide);  // e_phoff
  // These positions are recorded so that a test can corrupt one header field at a time.
  file.shoffAt = w.out.size();
  w.address(file.sectionHeadersAt, wide);
  w.u32(0);  // e_flags
  w.u16(headerSize);
  w.u16(0);  // e_phentsize
  w.u16(0);  // e_phnum
  file.shentsizeAt = w.out.size();
  w.u16(file.entrySize);
  file.shnumAt = w.out.size();
  w.u16(count);
  file.shstrndxAt = w.out.size();
  w.u16(count - 1);

  // The header is exactly headerSize bytes, so section bytes begin where the offsets computed
  // above expect.
  for (const TestSection& s : sections) {
    if (s.elfType != 8) w.out += s.bytes;
  }
  w.out += names;

  // The flags, address, size, alignment and entry-size fields are pointer-sized, which gives 4 *
  // 10 = 40 bytes for 32-bit and 4 * 4 + 8 * 6 = 64 for 64-bit, matching entrySize.
  auto header = [&](std::size_t name, uint32_t type, std::size_t offset, std::size_t size) {
    w.u32(name);
    w.u32(type);
    w.address(0, wide);  // flags
    w.address(0, wide);  // addr
    w.address(offset, wide);
    w.address(size, wide);
    w.u32(0);            // link
    w.u32(0);            // info
    w.address(1, wide);  // addralign
    w.address(0, wide);  // entsize
  };
  // The null section header at index 0 is all zeros.
  header(0, 0, 0, 0);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    header(nameOffsets[i], sections[i].elfType, offsets[i], sections[i].bytes.size());
  }
  // Type 3 marks the name table as a string table.
  header(namesName, 3, namesOffset, names.size());
  file.bytes = std::move(w.out);
  return file;
}
