// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_swap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fontmetrics/afm_copy_swap.h"
#include "fontmetrics/afm_global_info.h"
#include "storage/assertion_log.h"

namespace {

// Chooses the byte mapping convert applies. Longs and shorts reverse each 4- or 2-byte word, the
// two metrics kinds go through their per-record copiers, and unchanged copies the bytes as they
// are.
enum class Conversion { longs, shorts, charMetrics, extraCharMetrics, unchanged };

// Groups are listed in the order of the copy. plannedSections emits each group's sections as one
// run in this order, and copyGroup depends on that.
enum class Group { codeTables, metrics, auxiliary };

struct Section {
  Group group;
  const TRStack* stack;
  std::size_t offsetField;  // where the global block keeps the section's offset
  Conversion conversion;
  uint64_t count;  // elements, or records for the metrics conversions
  uint64_t elementSize;
  // Both factors are 64-bit, so a 32-bit count times its element size is not truncated. For
  // example, 2 code tables give 512 longs of 4 bytes, which is 2048 bytes.
  uint64_t size() const { return count * elementSize; }
};

// memcpy reads a field at any alignment. The value comes back in this machine's byte order, as the
// uncopied global block is read.
uint32_t readLong(const uint8_t* block, std::size_t offset) {
  uint32_t value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

uint16_t readShort(const uint8_t* block, std::size_t offset) {
  uint16_t value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

void writeLong(uint8_t* block, std::size_t offset, uint32_t value) {
  std::memcpy(block + offset, &value, sizeof value);
}

// The selected sections with a size, in the order of the copy.
std::vector<Section> plannedSections(const afmInfoHandle& handle) {
  const uint8_t* info = handle.globalInfo;
  const uint32_t charCount = readLong(info, afmCharCount);
  std::vector<Section> all;
  if (handle.parts & afmPartCodeTables) {
    // The block stores the table count less one, so byte 0 means 1 table and 255 means 256. Each
    // table is 256 longs.
    uint64_t tables = uint64_t{info[afmCodeTableCountLess1]} + 1;
    all.push_back({Group::codeTables, handle.codeTablesStack, afmCodeTablesOffset, Conversion::longs, tables * 256, 4});
  }
  if (handle.parts & (afmPartMetrics | afmPartAllMetrics)) {
    const TRStack* stack = handle.metricsStack;
    // An end below the first code wraps to a huge count, and liesInItsStack then refuses it as
    // lying outside the arena.
    uint32_t codes = readLong(info, afmCodeArrayEnd) - readLong(info, afmCodeArrayFirst);
    // Any nonzero flag byte selects 12-byte pairs.
    uint64_t pairSize = info[afmLongPairs] ? 12 : 8;
    uint16_t extraSize = readShort(info, afmExtraMetricsSize);
    all.push_back({Group::metrics, stack, afmCodeArrayOffset, Conversion::shorts, codes, 2});
    if (readShort(info, afmHasCharValues)) {
      all.push_back({Group::metrics, stack, afmCharValuesOffset, Conversion::longs, charCount, 4});
    }
    all.push_back(
        {Group::metrics, stack, afmCharMetricsOffset, Conversion::charMetrics, charCount, afmCharMetricsSize});
    all.push_back({Group::metrics, stack, afmPairsOffset, Conversion::longs, readLong(info, afmPairCount), pairSize});
    all.push_back(
        {Group::metrics, stack, afmEntries20Offset, Conversion::longs, readLong(info, afmEntries20Count), 20});
    // A zero extra-metrics size means the section is absent; otherwise it is each record's size in
    // bytes.
    if (extraSize) {
      all.push_back({Group::metrics, stack, afmExtraMetricsOffset, Conversion::extraCharMetrics, charCount, extraSize});
    }
  }
  // With both metrics bits set, the second metrics group's sections join Group::metrics after the
  // first group's. They are copied in the same run, and the metrics group size grows by their
  // bytes.
  if (handle.parts & afmPartAllMetrics) {
    const TRStack* stack = handle.metricsStack;
    all.push_back(
        {Group::metrics, stack, afmEntries12Offset, Conversion::longs, readLong(info, afmEntries12Count), 12});
    all.push_back(
        {Group::metrics, stack, afmRawWordsOffset, Conversion::unchanged, readLong(info, afmRawWordsCount), 4});
  }
  if (handle.parts & afmPartAuxiliary) {
    const TRStack* stack = handle.auxStack;
    all.push_back({Group::auxiliary, stack, afmAux1Offset, Conversion::longs, readLong(info, afmAux1Count), 12});
    all.push_back({Group::auxiliary, stack, afmAux2Offset, Conversion::longs, readLong(info, afmAux2Count), 12});
  }
  // Empty sections get no place in the copy and their offset fields are not rewritten, so the copy
  // keeps whatever offset the record held for them.
  std::vector<Section> sized;
  for (const Section& section : all) {
    if (section.size() != 0) sized.push_back(section);
  }
  return sized;
}

// The offsets are the caller's word, but a section outside its arena would
// be read from memory the record does not own.
bool liesInItsStack(const Section& section, const uint8_t* info) {
  // This is reached only for planned sections, so a null arena for an unselected group is never
  // examined.
  if (!section.stack) return false;
  int32_t used = 0;
  TRGetStackInfo(section.stack, nullptr, &used, nullptr, nullptr, nullptr, nullptr);
  uint64_t offset = readLong(info, section.offsetField);
  // Testing offset against used first keeps used - offset from wrapping. Comparing size with the
  // room left avoids adding offset and size. An offset of 0xFFFFFFF8 fails the first test.
  return used >= 0 && offset <= static_cast<uint64_t>(used) && section.size() <= static_cast<uint64_t>(used) - offset;
}

void convert(const Section& section, const uint8_t* source, uint8_t* destination) {
  switch (section.conversion) {
    case Conversion::longs:
      // Word counts come from the byte size: 2048 bytes of code tables are 512 longs.
      copySwapLongs(source, destination, section.size() / 4);
      break;
    case Conversion::shorts:
      copySwapShorts(source, destination, section.size() / 2);
      break;
    case Conversion::charMetrics:
      // The record copiers take the record count, and the extra copier also takes each record's
      // size, which the global block sets.
      copySwapCharMetrics(source, destination, section.count);
      break;
    case Conversion::extraCharMetrics:
      copySwapExtraCharMetrics(source, destination, section.elementSize, section.count);
      break;
    case Conversion::unchanged:
      std::memcpy(destination, source, section.size());
      break;
  }
}

}  // namespace

void _TRGetSwappedAFMInfo(const afmInfoHandle* handle, uint8_t** block, uint32_t* headerSize, uint32_t* codeTablesStart,
                          uint32_t* codeTablesSize, uint32_t* metricsStart, uint32_t* metricsSize, uint32_t* auxStart,
                          uint32_t* auxSize) {
  const uint8_t* info = handle->globalInfo;
  std::vector<Section> sections = plannedSections(*handle);

  uint64_t total = afmGlobalInfoSize;
  for (const Section& section : sections) {
    // Every section is checked before anything is allocated or stored, so a refusal leaves every
    // output except the block untouched.
    if (!liesInItsStack(section, info)) {
      logAssertion("Section outside its stack in byte swapper");
      *block = nullptr;
      return;
    }
    total += section.size();
  }
  // Offsets in the copy are 32-bit words.
  if (total > std::numeric_limits<uint32_t>::max()) {
    logAssertion("Font metrics too large for byte swapper");
    *block = nullptr;
    return;
  }
  // calloc zero-fills the block, and the caller later releases it with free.
  auto* copy = static_cast<uint8_t*>(std::calloc(1, static_cast<std::size_t>(total)));
  if (!copy) {
    logAssertion("Couldn't allocate block in byte swapper");
    *block = nullptr;
    return;
  }
  *block = copy;
  // The header is copied in native order so the offsets can be rewritten with native writes.
  // _TRSwapGlobalInfo converts it only at the end.
  std::memcpy(copy, info, afmGlobalInfoSize);
  *headerSize = afmGlobalInfoSize;

  // Each group starts where the previous one ended; a selected group is
  // reported even when all its sections are empty.
  uint64_t position = afmGlobalInfoSize;
  // The index is shared by all copyGroup calls. Each call consumes the run of its group's sections
  // and leaves next at the first section of the following group.
  std::size_t next = 0;
  auto copyGroup = [&](Group group, uint32_t* start, uint32_t* size) {
    uint64_t groupStart = position;
    *start = static_cast<uint32_t>(groupStart);
    for (; next < sections.size() && sections[next].group == group; ++next) {
      const Section& section = sections[next];
      const auto* source =
          static_cast<const uint8_t*>(TRStackPtrFromOffset(section.stack, readLong(info, section.offsetField)));
      // The copy's offset counts from the group's start, not from the arena's, so the first
      // section of each group gets 0.
      writeLong(copy, section.offsetField, static_cast<uint32_t>(position - groupStart));
      convert(section, source, copy + position);
      position += section.size();
    }
    *size = static_cast<uint32_t>(position - groupStart);
  };
  // These calls must run in Group order and with the same part tests as plannedSections; otherwise
  // next would stop at a section of another group.
  if (handle->parts & afmPartCodeTables) copyGroup(Group::codeTables, codeTablesStart, codeTablesSize);
  if (handle->parts & (afmPartMetrics | afmPartAllMetrics)) copyGroup(Group::metrics, metricsStart, metricsSize);
  if (handle->parts & afmPartAuxiliary) copyGroup(Group::auxiliary, auxStart, auxSize);

  // Positions advance by the same sizes that made total, so they differ only if the plan and the
  // copy disagree. A mismatch is only logged.
  if (position != total) logAssertion("Funny sizes in byte swapper");
  _TRSwapGlobalInfo(copy);
}
