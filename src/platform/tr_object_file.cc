// SPDX-License-Identifier: MIT
#include "platform/tr_object_file.h"

#include "platform/tr_byte_cursor.h"

// Each successful read either points into the bytes given at construction or into a buffer this
// object keeps, so a returned view stays valid across later reads until the object is destroyed.
std::optional<std::string_view> TRObjectBytes::read(uint64_t off, uint64_t n) {
  // Capping n before any read bounds what one call can allocate, so a corrupt table length cannot
  // ask for gigabytes.
  if (!TRRangeFits(size_, off, n) || n > TPFileSizeLimit) return std::nullopt;
  if (!file_) return memory_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(n));
  // Headers and tables within the file's first kilobytes are read in place.
  if (std::optional<std::string_view> kept =
          file_->viewAt(static_cast<std::size_t>(off), static_cast<std::size_t>(n))) {
    // The view covers fewer bytes than asked only when the file has shrunk.
    if (kept->size() != n) return std::nullopt;  // shortened since it was opened
    return kept;
  }
  std::optional<std::vector<uint8_t>> bytes = file_->readAt(static_cast<std::size_t>(off), static_cast<std::size_t>(n));
  if (!bytes || bytes->size() != n) return std::nullopt;  // an error, or shortened since it was opened
  // Each piece is kept until destruction, so memory grows with every read that misses the in-place
  // view; pushing may move the outer vector but not an inner buffer, so earlier views stay valid.
  pieces_.push_back(std::move(*bytes));
  return std::string_view(reinterpret_cast<const char*>(pieces_.back().data()), pieces_.back().size());
}

namespace {

enum class Format { none, machO, elf };

// Fewer than four bytes leave the cursor failed, giving none.
Format formatOf(std::string_view firstBytes) {
  TRByteCursor cursor(firstBytes, true);
  uint32_t magic = cursor.u32();
  if (!cursor.ok()) return Format::none;
  // The cursor reads big-endian, so a little-endian file's magic arrives byte-reversed; that is
  // why values appear here in reversed pairs.
  switch (magic) {
    case 0xFEEDFACE:
    case 0xCEFAEDFE:
    case 0xFEEDFACF:
    case 0xCFFAEDFE:
    case 0xCAFEBABE:
    case 0xCAFEBABF:
      return Format::machO;
    case 0x7F454C46:
      return Format::elf;
    default:
      return Format::none;
  }
}

}  // namespace

bool TRHasObjectFileMagic(std::string_view firstBytes) { return formatOf(firstBytes) != Format::none; }

std::optional<TRFileRange> TRFindObjectFileSection(TRObjectBytes& file, std::string_view segmentName,
                                                   std::string_view sectionName) {
  // A file shorter than four bytes fails here rather than in formatOf.
  std::optional<std::string_view> magic = file.read(0, 4);
  if (!magic) return std::nullopt;
  switch (formatOf(*magic)) {
    case Format::machO:
      return TRFindMachOSection(file, segmentName, sectionName);
    case Format::elf:
      return TRFindELFSection(file, segmentName, sectionName);
    case Format::none:
      break;
  }
  return std::nullopt;
}

// Only offsets are returned, so the range remains usable after this local TRObjectBytes is gone.
std::optional<TRFileRange> TRFindObjectFileSection(std::string_view file, std::string_view segmentName,
                                                   std::string_view sectionName) {
  TRObjectBytes bytes(file);
  return TRFindObjectFileSection(bytes, segmentName, sectionName);
}
