// SPDX-License-Identifier: MIT
// ELF object files and executables.
#include <cstring>

#include "platform/tr_byte_cursor.h"
#include "platform/tr_object_file.h"

namespace {

// The class byte picks 32- or 64-bit fields, and the encoding byte picks the byte order of every
// read after the identification.
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
constexpr uint32_t kNoBits = 8;              // SHT_NOBITS
constexpr uint64_t kSectionHeaderSize32 = 40;
constexpr uint64_t kSectionHeaderSize64 = 64;
// Worked for 32-bit: 16 ident + 8 + entry and phoff 8 + shoff 4 + 10 + three 16-bit fields 6 = 52;
// the 64-bit widths give 16 + 8 + 16 + 8 + 10 + 6 = 64.
constexpr uint64_t kHeaderSize32 = 52;
constexpr uint64_t kHeaderSize64 = 64;

struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct SectionTable {
  TRByteCursor table;
  uint16_t entrySize;
  uint16_t count;
  bool wide;

  // Only the name's offset: the search reads the rest of a header only for
  // the section it wants.
  std::optional<uint32_t> nameAt(uint16_t index) const {
    // The offset is computed in 64 bits, and range fails when the entry would run past the table.
    std::optional<TRByteCursor> entry = table.range(uint64_t{index} * entrySize, entrySize);
    if (!entry) return std::nullopt;
    uint32_t name = entry->u32();
    if (!entry->ok()) return std::nullopt;
    return name;
  }

  std::optional<SectionHeader> at(uint16_t index) const {
    std::optional<TRByteCursor> entry = table.range(uint64_t{index} * entrySize, entrySize);
    if (!entry) return std::nullopt;
    SectionHeader header;
    header.name = entry->u32();
    header.type = entry->u32();
    entry->skip(wide ? 16 : 8);  // flags, addr
    header.offset = entry->word(wide);
    header.size = entry->word(wide);
    if (!entry->ok()) return std::nullopt;
    return header;
  }
};

// The NUL-terminated name at offset in the string table, if it has its NUL.
std::optional<std::string_view> nameAt(std::string_view strings, uint32_t offset) {
  // An offset at or past the end, or a name with no NUL before the end, gives none rather than a
  // name running off the table.
  if (offset >= strings.size()) return std::nullopt;
  std::string_view rest = strings.substr(offset);
  const void* nul = std::memchr(rest.data(), 0, rest.size());
  if (nul == nullptr) return std::nullopt;
  return rest.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - rest.data()));
}

}  // namespace

std::optional<TRFileRange> TRFindELFSection(TRObjectBytes& file, std::string_view segmentName,
                                            std::string_view sectionName) {
  // Only the section name is matched; the segment name serves just to map the __TEXT, __text pair
  // to .text.
  std::string_view wanted = segmentName == "__TEXT" && sectionName == "__text" ? ".text" : sectionName;
  std::optional<std::string_view> ident = file.read(0, 6);
  if (!ident) return std::nullopt;
  // The magic is compared big-endian, so the test holds whatever the file's order, which the sixth
  // byte gives only afterwards.
  TRByteCursor header(*ident, true);
  if (header.u32() != 0x7F454C46) return std::nullopt;  // "\177ELF"
  uint8_t fileClass = header.u8();
  uint8_t encoding = header.u8();
  if ((fileClass != kClass32 && fileClass != kClass64) || (encoding != kLittleEndian && encoding != kBigEndian)) {
    return std::nullopt;
  }
  bool wide = fileClass == kClass64;
  std::optional<std::string_view> headerBytes = file.read(0, wide ? kHeaderSize64 : kHeaderSize32);
  if (!headerBytes) return std::nullopt;
  header = TRByteCursor(*headerBytes, encoding == kBigEndian);
  header.skip(16);             // e_ident
  header.skip(8);              // e_type, e_machine, e_version
  header.skip(wide ? 16 : 8);  // e_entry, e_phoff
  uint64_t shoff = header.word(wide);
  header.skip(10);  // e_flags, e_ehsize, e_phentsize, e_phnum
  uint16_t shentsize = header.u16();
  uint16_t shnum = header.u16();
  uint16_t shstrndx = header.u16();
  if (!header.ok()) return std::nullopt;
  // shnum 0: no sections, or more than fit the field (extended numbering).
  if (shnum == 0 || shstrndx == kExtendedIndex || shstrndx >= shnum) return std::nullopt;
  // Shorter entries are refused, so at() never reads past the entry that range gave it.
  if (shentsize < (wide ? kSectionHeaderSize64 : kSectionHeaderSize32)) return std::nullopt;
  std::optional<std::string_view> table = file.read(shoff, uint64_t{shnum} * shentsize);
  if (!table) return std::nullopt;
  SectionTable sections{TRByteCursor(*table, encoding == kBigEndian), shentsize, shnum, wide};

  // The shstrndx section holds the names; a NOBITS one has no file bytes to read them from.
  std::optional<SectionHeader> names = sections.at(shstrndx);
  if (!names || names->type == kNoBits) return std::nullopt;
  std::optional<std::string_view> strings = file.read(names->offset, names->size);
  if (!strings) return std::nullopt;
  // The first section whose name matches decides: if it is unusable the search ends with none
  // instead of trying a later one of the same name.
  for (uint16_t i = 0; i < shnum; ++i) {
    std::optional<uint32_t> name = sections.nameAt(i);
    if (!name) return std::nullopt;
    // An unreadable name gives an empty optional, which never equals wanted, so that section is
    // passed over.
    if (nameAt(*strings, *name) != wanted) continue;
    std::optional<SectionHeader> section = sections.at(i);
    if (!section) return std::nullopt;
    if (section->type == kNoBits || section->size == 0 || !TRRangeFits(file.size(), section->offset, section->size)) {
      return std::nullopt;
    }
    return TRFileRange{static_cast<std::size_t>(section->offset), static_cast<std::size_t>(section->size)};
  }
  return std::nullopt;
}
