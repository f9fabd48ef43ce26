#include "platform/tr_object_file.h"

#include "platform/tr_byte_cursor.h"

namespace {

enum class Format { none, machO, elf };

Format formatOf(std::string_view firstBytes) {
  TRByteCursor cursor(firstBytes, true);
  uint32_t magic = cursor.u32();
  if (!cursor.ok()) return Format::none;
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

std::optional<TRFileRange> TRFindObjectFileSection(std::string_view file, std::string_view segmentName,
                                                   std::string_view sectionName) {
  switch (formatOf(file)) {
    case Format::machO: return TRFindMachOSection(file, segmentName, sectionName);
    case Format::elf: return TRFindELFSection(file, segmentName, sectionName);
    case Format::none: break;
  }
  return std::nullopt;
}
