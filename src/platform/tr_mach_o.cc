// SPDX-License-Identifier: MIT
// Mach-O files and universal (fat) files of several Mach-O slices.
#include "platform/tr_byte_cursor.h"
#include "platform/tr_object_file.h"

namespace {

// Magic numbers as the file's first four bytes read big-endian.
constexpr uint32_t kMagic32Big = 0xFEEDFACE;
// Each Little value is its Big value with the four bytes reversed, which is how a little-endian
// header reads big-endian.
constexpr uint32_t kMagic32Little = 0xCEFAEDFE;
constexpr uint32_t kMagic64Big = 0xFEEDFACF;
constexpr uint32_t kMagic64Little = 0xCFFAEDFE;
// A universal header and its entries are always read big-endian; the 64 form has entries of 32
// bytes instead of 20.
constexpr uint32_t kFatMagic = 0xCAFEBABE;
constexpr uint32_t kFatMagic64 = 0xCAFEBABF;

// Only these load commands are searched; every other is passed over by its cmdsize.
constexpr uint32_t kSegmentCommand = 0x1;
constexpr uint32_t kSegmentCommand64 = 0x19;
constexpr uint32_t kLoadCommandHeaderSize = 8;
constexpr uint64_t kHeaderSize32 = 28;
constexpr uint64_t kHeaderSize64 = 32;
constexpr uint64_t kFatHeaderSize = 8;

// The section type is the low byte of flags; the three zero-fill types take no bytes in the file,
// so searchSegment gives none for them.
constexpr uint32_t kSectionTypeMask = 0xFF;
constexpr uint32_t kZeroFill = 0x1;
constexpr uint32_t kGigabyteZeroFill = 0xC;
constexpr uint32_t kThreadLocalZeroFill = 0x12;

// Fixed fields after cmd and cmdsize: 16 segname + 16 (four 32-bit words) + 8 + nsects 4 + flags 4
// = 48 = 56 - 8; 64-bit words make it 16 + 32 + 8 + 4 + 4 = 64.
constexpr uint64_t kSegmentSize32 = 56 - kLoadCommandHeaderSize;
constexpr uint64_t kSegmentSize64 = 72 - kLoadCommandHeaderSize;
// searchSegment reads each entry only up to flags; take moves past the whole entry, so later
// fields are skipped unread.
constexpr uint64_t kSectionSize32 = 68;
constexpr uint64_t kSectionSize64 = 80;

// The processor of this build, to pick its slice of a universal file.
constexpr std::optional<uint32_t> hostCpuType() {
#if defined(__x86_64__)
  return 0x01000007;
#elif defined(__i386__)
  return 7;
#elif defined(__aarch64__)
  return 0x0100000C;
#elif defined(__arm__)
  return 12;
#elif defined(__sparc__)
  return 14;
#elif defined(__m68k__)
  return 6;
#elif defined(__powerpc64__)
  return 0x01000012;
#elif defined(__powerpc__)
  return 18;
#else
  // With no known processor no entry matches, and findInUniversal takes the first slice.
  return std::nullopt;
#endif
}

bool isZeroFill(uint32_t flags) {
  uint32_t type = flags & kSectionTypeMask;
  return type == kZeroFill || type == kGigabyteZeroFill || type == kThreadLocalZeroFill;
}

struct Names {
  std::string_view segment;
  std::string_view section;
};

// notHere lets the caller go on to the next command; found and none both end the whole search.
enum class Search { notHere, found, none };

// Looks through the sections of one segment command (its bytes after cmd and
// cmdsize). none: the section is there but gives no stream, or the command
// is malformed.
Search searchSegment(TRByteCursor command, bool wide, uint64_t imageSize, const Names& names, TRFileRange& result) {
  command.skip(16);              // segname
  command.skip(wide ? 32 : 16);  // vmaddr, vmsize, fileoff, filesize
  command.skip(8);               // maxprot, initprot
  uint32_t nsects = command.u32();
  command.skip(4);  // flags
  if (!command.ok()) return Search::none;
  uint64_t sectionSize = wide ? kSectionSize64 : kSectionSize32;
  // Bounding nsects by division avoids an overflowing product: with 136 bytes left and 68-byte
  // entries, 2 sections fit and 3 give none.
  if (nsects > command.remaining() / sectionSize) return Search::none;
  for (uint32_t i = 0; i < nsects; ++i) {
    std::optional<TRByteCursor> section = command.take(sectionSize);
    if (!section) return Search::none;
    std::string_view sectname = section->name16();
    std::string_view segname = section->name16();
    section->skip(wide ? 8 : 4);  // addr
    uint64_t size = section->word(wide);
    uint32_t offset = section->u32();
    section->skip(12);  // align, reloff, nreloc
    uint32_t flags = section->u32();
    if (!section->ok()) return Search::none;
    // Both names must match exactly; a 16-byte name without a NUL is compared in full.
    if (sectname != names.section || segname != names.segment) continue;
    // The offset is checked against the image, not the whole file, since a slice starts at its own
    // base.
    if (isZeroFill(flags) || size == 0 || !TRRangeFits(imageSize, offset, size)) return Search::none;
    result = {offset, static_cast<std::size_t>(size)};
    return Search::found;
  }
  return Search::notHere;
}

// A thin Mach-O image of imageSize bytes from base; the range is relative
// to the image.
std::optional<TRFileRange> findInImage(TRObjectBytes& file, uint64_t base, uint64_t imageSize, const Names& names) {
  // An image under four bytes is refused before anything is read.
  std::optional<std::string_view> magic = imageSize >= 4 ? file.read(base, 4) : std::nullopt;
  if (!magic) return std::nullopt;
  TRByteCursor header(*magic, true);
  bool wide;
  bool bigEndian = true;
  switch (header.u32()) {
    case kMagic32Big:
      wide = false;
      break;
    case kMagic32Little:
      wide = false;
      bigEndian = false;
      break;
    case kMagic64Big:
      wide = true;
      break;
    case kMagic64Little:
      wide = true;
      bigEndian = false;
      break;
    default:
      return std::nullopt;
  }
  uint64_t headerSize = wide ? kHeaderSize64 : kHeaderSize32;
  std::optional<std::string_view> headerBytes = imageSize >= headerSize ? file.read(base, headerSize) : std::nullopt;
  if (!headerBytes) return std::nullopt;
  header = TRByteCursor(*headerBytes, bigEndian);
  header.skip(16);  // magic, cputype, cpusubtype, filetype
  uint32_t ncmds = header.u32();
  uint32_t sizeofcmds = header.u32();
  // Every command is at least 8 bytes, so sizeofcmds 16 allows at most 2 commands; more cannot be
  // valid.
  if (!TRRangeFits(imageSize, headerSize, sizeofcmds) || ncmds > sizeofcmds / kLoadCommandHeaderSize) {
    return std::nullopt;
  }
  std::optional<std::string_view> commandBytes = file.read(base + headerSize, sizeofcmds);
  if (!commandBytes) return std::nullopt;
  TRByteCursor commands(*commandBytes, bigEndian);
  for (uint32_t i = 0; i < ncmds; ++i) {
    uint32_t cmd = commands.u32();
    uint32_t cmdsize = commands.u32();
    // A cmdsize below the header's own size would never move on.
    if (!commands.ok() || cmdsize < kLoadCommandHeaderSize) return std::nullopt;
    // A 32-bit segment with no sections has cmdsize 56, leaving a 48-byte body, exactly
    // kSegmentSize32.
    std::optional<TRByteCursor> body = commands.take(cmdsize - kLoadCommandHeaderSize);
    if (!body) return std::nullopt;
    if (cmd != kSegmentCommand && cmd != kSegmentCommand64) continue;
    bool wideSegment = cmd == kSegmentCommand64;
    // A body too short for the segment's fixed fields ends the search with none.
    if (body->size() < (wideSegment ? kSegmentSize64 : kSegmentSize32)) return std::nullopt;
    TRFileRange found;
    switch (searchSegment(*body, wideSegment, imageSize, names, found)) {
      case Search::found:
        return found;
      case Search::none:
        return std::nullopt;
      case Search::notHere:
        break;
    }
  }
  return std::nullopt;
}

std::optional<TRFileRange> findInUniversal(TRObjectBytes& file, bool wide, const Names& names) {
  std::optional<std::string_view> fatHeader = file.read(0, kFatHeaderSize);
  if (!fatHeader) return std::nullopt;
  TRByteCursor header(*fatHeader, true);
  header.skip(4);  // magic
  uint32_t count = header.u32();
  uint64_t entrySize = wide ? 32 : 20;
  // count 0 is refused; bounding by division keeps count * entrySize within the file without
  // overflow.
  if (count == 0 || count > (file.size() - kFatHeaderSize) / entrySize) return std::nullopt;
  std::optional<std::string_view> entries = file.read(kFatHeaderSize, count * entrySize);
  if (!entries) return std::nullopt;
  TRByteCursor table(*entries, true);
  uint64_t offset = 0;
  uint64_t size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::optional<TRByteCursor> entry = table.take(entrySize);
    if (!entry) return std::nullopt;
    uint32_t cputype = entry->u32();
    entry->skip(4);  // cpusubtype
    uint64_t sliceOffset = entry->word(wide);
    uint64_t sliceSize = entry->word(wide);
    if (!entry->ok()) return std::nullopt;
    bool forThisProcessor = hostCpuType() && cputype == *hostCpuType();
    // The first slice is the fallback; a slice for this build's processor replaces it and stops
    // the loop.
    if (i == 0 || forThisProcessor) {
      offset = sliceOffset;
      size = sliceSize;
    }
    if (forThisProcessor) break;
  }
  if (!TRRangeFits(file.size(), offset, size)) return std::nullopt;
  // A slice is a thin image: a universal file inside one is not read.
  std::optional<TRFileRange> found = findInImage(file, offset, size, names);
  if (!found) return std::nullopt;
  // The range found is relative to the slice, so the slice's offset is added to make it a file
  // offset.
  return TRFileRange{static_cast<std::size_t>(offset) + found->offset, found->length};
}

}  // namespace

std::optional<TRFileRange> TRFindMachOSection(TRObjectBytes& file, std::string_view segmentName,
                                              std::string_view sectionName) {
  Names names{segmentName, sectionName};
  std::optional<std::string_view> magic = file.read(0, 4);
  if (!magic) return std::nullopt;
  TRByteCursor cursor(*magic, true);
  uint32_t first = cursor.u32();
  // Any other magic is tried as a thin image spanning the whole file, which findInImage refuses
  // when no Mach-O magic matches.
  if (first == kFatMagic || first == kFatMagic64) return findInUniversal(file, first == kFatMagic64, names);
  return findInImage(file, 0, file.size(), names);
}
