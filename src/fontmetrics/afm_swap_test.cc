// SPDX-License-Identifier: MIT
#include "fontmetrics/afm_swap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fontmetrics/afm_copy_swap.h"
#include "fontmetrics/afm_global_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

// This value is preset into every output, so a test can tell which outputs the swapper stored.
constexpr uint32_t unset = 0xDEADBEEF;

// Indexes the record's arenas and the start and size arrays of Swapped, in the order of the copy.
enum Group { codeGroup, metricsGroup, auxGroup };
// Selects the byte mapping expectConverted expects for the section.
enum class Kind { longs, shorts, charMetrics, extra, raw };

// One section as the copy must hold it: which parts select it, where the
// global block keeps its offset, and its elements.
struct ExpectedSection {
  Group group;
  // These are the parts bits, any one of which selects the section. The first metrics sections
  // name both metrics bits.
  uint8_t selectedBy;
  std::size_t offsetField;
  std::size_t count;
  std::size_t elementSize;
  Kind kind;
  std::size_t size() const { return count * elementSize; }
};

// Variations of the record's layout. The defaults give 2 code tables, per-character values, 8-byte
// pairs and 20-byte extra metrics, which the layout numbers in the tests assume.
struct Shape {
  uint8_t codeTablesLess1 = 1;
  bool charValues = true;
  bool longPairs = false;
  uint16_t extraSize = 20;
  bool zeroPadding = false;  // byte 3 of char metrics and extra-metrics tails
};

uint32_t readLong(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void writeLong(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void writeShort(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }

// A font-metrics record in three arenas, every byte of it distinct enough
// that a misplaced or unconverted number shows.
class Record {
 public:
  explicit Record(Shape shape) : shape_(shape) {
    for (TRStack*& stack : stacks_) {
      // The 4 bytes taken first put every section at a nonzero arena offset, so an offset left
      // unrewritten cannot pass for the group-relative one.
      stack = TRCreateStack(stackHeap, 0, 0, 0);
      fill(static_cast<uint8_t*>(TRStackAllocPtr(stack, 4, 1)), 4);  // no section at offset 0
    }
    // Patterned header bytes make a misplaced or unswapped header field show. The fields set next
    // override the pattern.
    for (std::size_t i = 0; i < afmGlobalInfoSize; ++i) info_[i] = static_cast<uint8_t>(i * 29 + 11);
    info_[afmCodeTableCountLess1] = shape.codeTablesLess1;
    // 0x0101 is the same nonzero short in either byte order, so the flag reads as set before and
    // after swapping.
    writeShort(info_ + afmHasCharValues, shape.charValues ? 0x0101 : 0);
    info_[afmLongPairs] = shape.longPairs ? 1 : 0;
    // Codes 10 to 15 give 5 code-array shorts, which is 10 bytes.
    writeLong(info_ + afmCodeArrayFirst, 10);
    writeLong(info_ + afmCodeArrayEnd, 15);
    // The 3 characters must match chars in sections().
    writeLong(info_ + afmCharCount, 3);
    writeLong(info_ + afmPairCount, 2);
    writeLong(info_ + afmEntries20Count, 2);
    writeShort(info_ + afmExtraMetricsSize, shape.extraSize);
    writeLong(info_ + afmEntries12Count, 2);
    writeLong(info_ + afmRawWordsCount, 3);
    writeLong(info_ + afmAux1Count, 2);
    writeLong(info_ + afmAux2Count, 1);
    // Sections that do not exist keep a recognisable offset.
    writeLong(info_ + afmCharValuesOffset, 0x00ABCDEF);
    writeLong(info_ + afmExtraMetricsOffset, 0x00FEDCBA);

    // Absent sections, with count 0, get no allocation, so their offset fields keep the pattern or
    // the marks above.
    for (const ExpectedSection& section : sections()) {
      if (section.size() == 0) continue;
      TRStack* stack = stackOf(section.group);
      uint32_t offset = TRStackAllocOffset(stack, static_cast<int32_t>(section.size()), 2);
      auto* bytes = static_cast<uint8_t*>(TRStackPtrFromOffset(stack, offset));
      fill(bytes, section.size());
      // expectConverted expects 0 in these bytes of the copy. Zeroing them in the source is what
      // lets the round-trip test compare restored bytes with the source.
      if (shape.zeroPadding && section.kind == Kind::charMetrics) {
        for (std::size_t r = 0; r < section.count; ++r) bytes[r * section.elementSize + 3] = 0;
      }
      if (shape.zeroPadding && section.kind == Kind::extra && section.elementSize > 16) {
        for (std::size_t r = 0; r < section.count; ++r) {
          std::memset(bytes + r * section.elementSize + 16, 0, section.elementSize - 16);
        }
      }
      // This is the arena offset in native order, as the swapper reads it.
      writeLong(info_ + section.offsetField, offset);
    }
  }
  ~Record() {
    for (TRStack* stack : stacks_) TRDestroyStack(stack);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // The stack order matches the handle fields: code tables, metrics, auxiliary.
  afmInfoHandle handle(uint8_t parts) const { return {info_, stacks_[0], stacks_[1], stacks_[2], parts}; }
  const uint8_t* info() const { return info_; }
  uint8_t* mutableInfo() { return info_; }
  TRStack* stackOf(Group group) const { return stacks_[group]; }
  const uint8_t* source(const ExpectedSection& section) const {
    return static_cast<const uint8_t*>(
        TRStackPtrFromOffset(stackOf(section.group), readLong(info_ + section.offsetField)));
  }

  /// Every section, in the order of the copy; absent ones with count 0.
  std::vector<ExpectedSection> sections() const {
    const uint8_t metrics = afmPartMetrics | afmPartAllMetrics;
    // Must equal the char count written to the global block.
    const std::size_t chars = 3;
    return {
        {codeGroup, afmPartCodeTables, afmCodeTablesOffset, (shape_.codeTablesLess1 + 1u) * 256, 4, Kind::longs},
        {metricsGroup, metrics, afmCodeArrayOffset, 5, 2, Kind::shorts},
        {metricsGroup, metrics, afmCharValuesOffset, shape_.charValues ? chars : 0, 4, Kind::longs},
        {metricsGroup, metrics, afmCharMetricsOffset, chars, 32, Kind::charMetrics},
        {metricsGroup, metrics, afmPairsOffset, 2, shape_.longPairs ? 12u : 8u, Kind::longs},
        {metricsGroup, metrics, afmEntries20Offset, 2, 20, Kind::longs},
        {metricsGroup, metrics, afmExtraMetricsOffset, shape_.extraSize ? chars : 0, shape_.extraSize, Kind::extra},
        {metricsGroup, afmPartAllMetrics, afmEntries12Offset, 2, 12, Kind::longs},
        {metricsGroup, afmPartAllMetrics, afmRawWordsOffset, 3, 4, Kind::raw},
        {auxGroup, afmPartAuxiliary, afmAux1Offset, 2, 12, Kind::longs},
        {auxGroup, afmPartAuxiliary, afmAux2Offset, 1, 12, Kind::longs},
    };
  }

 private:
  void fill(uint8_t* bytes, std::size_t length) {
    // Numbering continues across calls and 151 is odd, so any 256 consecutive filled bytes differ,
    // across section boundaries too.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(next_++ * 151 + 7);
  }

  Shape shape_;
  TRStack* stacks_[3] = {};
  uint8_t info_[afmGlobalInfoSize];
  unsigned next_ = 1;
};

// Outputs are preset to unset. The block is released with free because the swapper allocates it
// with calloc.
struct Swapped {
  uint8_t* block = nullptr;
  uint32_t headerSize = unset;
  uint32_t start[3] = {unset, unset, unset};
  uint32_t size[3] = {unset, unset, unset};
  ~Swapped() { std::free(block); }
};

void swapRecord(const afmInfoHandle& handle, Swapped& out) {
  _TRGetSwappedAFMInfo(&handle, &out.block, &out.headerSize, &out.start[codeGroup], &out.size[codeGroup],
                       &out.start[metricsGroup], &out.size[metricsGroup], &out.start[auxGroup], &out.size[auxGroup]);
}

// Mirrors the parts tests by which the swapper selects a group.
bool groupSelected(Group group, uint8_t parts) {
  switch (group) {
    case codeGroup:
      return parts & afmPartCodeTables;
    case metricsGroup:
      return parts & (afmPartMetrics | afmPartAllMetrics);
    case auxGroup:
      return parts & afmPartAuxiliary;
  }
  return false;
}

// Checks one section of the copy against its source, element by element.
void expectConverted(const ExpectedSection& section, const uint8_t* source, const uint8_t* copy) {
  // Each copy byte is matched with the source byte the conversion should move there. For longs,
  // copy byte i comes from byte 3 - i % 4 of the same word, so i = 5 reads source[7].
  for (std::size_t i = 0; i < section.size(); ++i) {
    std::size_t inElement = i % section.elementSize;
    uint8_t expected = source[i];
    switch (section.kind) {
      case Kind::longs:
        expected = source[i - i % 4 + 3 - i % 4];
        break;
      case Kind::shorts:
        expected = source[i - i % 2 + 1 - i % 2];
        break;
      // In char-metrics records, bytes 0 and 1 swap as a short, byte 2 is kept, byte 3 is 0 and
      // the rest swap as longs. i % 4 equals inElement % 4 because records are 32 bytes.
      case Kind::charMetrics:
        if (inElement < 2)
          expected = source[i - inElement + 1 - inElement];
        else if (inElement == 3)
          expected = 0;
        else if (inElement > 3)
          expected = source[i - i % 4 + 3 - i % 4];
        break;
      case Kind::extra:
        // In extra-metrics records, the first 16 bytes swap as longs and any tail is 0.
        expected = inElement < 16 ? source[i - i % 4 + 3 - i % 4] : 0;
        break;
      case Kind::raw:
        break;
    }
    // ASSERT returns from this helper at the first wrong byte, so one section reports at most one
    // failure.
    ASSERT_EQ(copy[i], expected) << "section at field " << section.offsetField << ", byte " << i;
  }
}

// Checks a copy made with the given parts: the group starts and sizes, each
// section's place and conversion, and the converted global block with its
// rewritten offsets.
void expectSwappedCopy(const Record& record, uint8_t parts, const Swapped& swapped) {
  ASSERT_NE(swapped.block, nullptr);
  EXPECT_EQ(swapped.headerSize, afmGlobalInfoSize);
  std::map<std::size_t, uint32_t> rewritten;
  // The layout is rebuilt independently from sections(): groups come in order, each section sits
  // right after the previous one, and offsets are relative to the group.
  std::size_t position = afmGlobalInfoSize;
  for (Group group : {codeGroup, metricsGroup, auxGroup}) {
    if (!groupSelected(group, parts)) {
      EXPECT_EQ(swapped.start[group], unset) << "group " << group;
      EXPECT_EQ(swapped.size[group], unset) << "group " << group;
      continue;
    }
    std::size_t groupStart = position;
    EXPECT_EQ(swapped.start[group], groupStart) << "group " << group;
    for (const ExpectedSection& section : record.sections()) {
      // Sections that belong to another group, are not selected by parts, or are empty have no
      // place in the copy.
      if (section.group != group || !(parts & section.selectedBy) || section.size() == 0) continue;
      rewritten[section.offsetField] = static_cast<uint32_t>(position - groupStart);
      expectConverted(section, record.source(section), swapped.block + position);
      position += section.size();
    }
    EXPECT_EQ(swapped.size[group], position - groupStart) << "group " << group;
  }

  Bytes expectedInfo(record.info(), record.info() + afmGlobalInfoSize);
  for (auto [field, offset] : rewritten) writeLong(expectedInfo.data() + field, offset);
  Bytes nativeInfo(swapped.block, swapped.block + afmGlobalInfoSize);
  // The copy's header is swapped back to native order. It must equal the source header with only
  // the rewritten offsets changed.
  _TRSwapGlobalInfo(nativeInfo.data());
  EXPECT_EQ(nativeInfo, expectedInfo);
}

TEST(SwappedAFMInfo, EachSelectionOfParts) {
  Record record({});
  // Covers no parts, each single bit, all bits, both metrics bits together, and code tables with
  // auxiliary.
  for (uint8_t parts : {0x00, 0x02, 0x10, 0x04, 0x08, 0x1E, 0x14, 0x0A}) {
    SCOPED_TRACE(testing::Message() << "parts 0x" << std::hex << int{parts});
    Swapped swapped;
    // Stderr is captured to show that no assertion is logged.
    testing::internal::CaptureStderr();
    swapRecord(record.handle(parts), swapped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectSwappedCopy(record, parts, swapped);
  }
}

TEST(SwappedAFMInfo, LayoutOfAllParts) {
  Record record({});
  Swapped swapped;
  swapRecord(record.handle(0x1E), swapped);
  ASSERT_NE(swapped.block, nullptr);
  // 2 code tables of 256 words; metrics 10 + 12 + 96 + 16 + 40 + 60, then
  // 24 + 12; auxiliary 24 + 12.
  EXPECT_EQ(swapped.start[codeGroup], 484u);
  EXPECT_EQ(swapped.size[codeGroup], 2048u);
  EXPECT_EQ(swapped.start[metricsGroup], 2532u);
  EXPECT_EQ(swapped.size[metricsGroup], 270u);
  EXPECT_EQ(swapped.start[auxGroup], 2802u);
  EXPECT_EQ(swapped.size[auxGroup], 36u);

  Bytes native(swapped.block, swapped.block + afmGlobalInfoSize);
  _TRSwapGlobalInfo(native.data());
  // Metrics offsets are running sums of the sizes above; for example, pairs sit at 10 + 12 + 96 =
  // 118. The auxiliary group restarts at 0.
  const std::pair<std::size_t, uint32_t> offsets[] = {
      {afmCodeTablesOffset, 0}, {afmCodeArrayOffset, 0},   {afmCharValuesOffset, 10},    {afmCharMetricsOffset, 22},
      {afmPairsOffset, 118},    {afmEntries20Offset, 134}, {afmExtraMetricsOffset, 174}, {afmEntries12Offset, 234},
      {afmRawWordsOffset, 258}, {afmAux1Offset, 0},        {afmAux2Offset, 24},
  };
  for (auto [field, offset] : offsets) EXPECT_EQ(readLong(native.data() + field), offset) << "field " << field;
}

TEST(SwappedAFMInfo, OnlyThe0x10PartCopiesTheFirstMetricsGroup) {
  Record record({});
  Swapped first, both;
  swapRecord(record.handle(afmPartMetrics), first);
  swapRecord(record.handle(afmPartAllMetrics), both);
  // The 36-byte difference is the 12-byte entries (24 bytes) plus the raw words (12 bytes).
  EXPECT_EQ(first.size[metricsGroup], 234u);
  EXPECT_EQ(both.size[metricsGroup], 270u);
}

TEST(SwappedAFMInfo, ShapesOfTheMetricsSections) {
  struct Case {
    const char* name;
    Shape shape;
    uint32_t metricsSize;  // with both metrics groups
  };
  // Deltas from 270: no char values drops 3 × 4 bytes, 12-byte pairs add 2 × 4, no extra metrics
  // drops 3 × 20, and 8-byte extra metrics drop 3 × 12. The code-table count changes only the code
  // group.
  const Case cases[] = {
      {"no per-character values", {.charValues = false}, 270 - 12},
      {"12-byte pairs", {.longPairs = true}, 270 + 8},
      {"no extra metrics", {.extraSize = 0}, 270 - 60},
      {"8-byte extra metrics", {.extraSize = 8}, 270 - 36},
      {"one code table", {.codeTablesLess1 = 0}, 270},
      {"256 code tables", {.codeTablesLess1 = 255}, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record(c.shape);
    Swapped swapped;
    swapRecord(record.handle(0x1E), swapped);
    expectSwappedCopy(record, 0x1E, swapped);
    EXPECT_EQ(swapped.size[metricsGroup], c.metricsSize);
    // Each code table is 256 longs, which is 1024 bytes.
    EXPECT_EQ(swapped.size[codeGroup], (c.shape.codeTablesLess1 + 1u) * 1024);
  }
}

TEST(SwappedAFMInfo, MissingPerCharacterValuesMoveTheRestUp) {
  Record record({.charValues = false});
  Swapped swapped;
  swapRecord(record.handle(afmPartMetrics), swapped);
  Bytes native(swapped.block, swapped.block + afmGlobalInfoSize);
  _TRSwapGlobalInfo(native.data());
  // The code array's 10 bytes come first, and the absent per-character values take no room.
  EXPECT_EQ(readLong(native.data() + afmCharMetricsOffset), 10u);  // right after the code array
  // An empty section's offset field is left as the record had it.
  EXPECT_EQ(readLong(native.data() + afmCharValuesOffset), 0x00ABCDEFu);
}

TEST(SwappedAFMInfo, SwappingTwiceRestoresTheNumbers) {
  Record record({.zeroPadding = true});
  Swapped once;
  swapRecord(record.handle(0x1E), once);
  ASSERT_NE(once.block, nullptr);

  // The copy read back as a record: its global block in this machine's
  // order, and an arena over each group, where the offsets point.
  Bytes info(once.block, once.block + afmGlobalInfoSize);
  // Swapped back to native order so the second run reads the counts and group-relative offsets it
  // needs.
  _TRSwapGlobalInfo(info.data());
  TRStack* stacks[3];
  for (Group group : {codeGroup, metricsGroup, auxGroup}) {
    int32_t size = static_cast<int32_t>(once.size[group]);
    // Each arena spans exactly its group in the first copy, so the copy's group-relative offsets
    // address the sections within it.
    stacks[group] = TRCreateStackFromMemory(once.block + once.start[group], size, size, size, 0, stackHeap, false);
  }
  afmInfoHandle copyHandle{info.data(), stacks[0], stacks[1], stacks[2], 0x1E};
  Swapped twice;
  swapRecord(copyHandle, twice);
  // The arenas are released before the checks, since the second copy is its own block.
  for (TRStack* stack : stacks) TRDestroyStack(stack);
  ASSERT_NE(twice.block, nullptr);

  for (const ExpectedSection& section : record.sections()) {
    if (section.size() == 0) continue;
    // The second copy has the same layout as the first, so the first copy's offsets locate each
    // section in it too.
    const uint8_t* restored = twice.block + twice.start[section.group] + readLong(info.data() + section.offsetField);
    EXPECT_EQ(Bytes(restored, restored + section.size()),
              Bytes(record.source(section), record.source(section) + section.size()))
        << "section at field " << section.offsetField;
  }
  // The header, rewritten to the same offsets and swapped again, must come out byte for byte as in
  // the first copy.
  EXPECT_EQ(Bytes(twice.block, twice.block + afmGlobalInfoSize), Bytes(once.block, once.block + afmGlobalInfoSize));
}

TEST(SwappedAFMInfo, SectionsOutsideTheirArenaAreRefused) {
  struct Case {
    const char* name;
    uint8_t parts;
    std::size_t field;
    uint32_t value;
  };
  // Each case breaks the arena bounds differently. An offset of 100000 lies past the arena, and so
  // do 100000 pairs of 8 bytes. An end of 9 below the first code 10 wraps the code count. The
  // auxiliary offset exceeds the arena's used size.
  const Case cases[] = {
      {"code tables past the end", afmPartCodeTables, afmCodeTablesOffset, 100000},
      {"pairs past the end", afmPartMetrics, afmPairCount, 100000},
      {"code array end before its start", afmPartMetrics, afmCodeArrayEnd, 9},
      {"auxiliary offset wrapping", afmPartAuxiliary, afmAux2Offset, 0xFFFFFFF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record({});
    writeLong(record.mutableInfo() + c.field, c.value);
    Swapped swapped;
    // A non-null block before the call shows that the refusal stores null. The original is freed
    // separately, since Swapped frees only what it holds.
    swapped.block = reinterpret_cast<uint8_t*>(std::malloc(1));
    uint8_t* before = swapped.block;
    testing::internal::CaptureStderr();
    swapRecord(record.handle(c.parts), swapped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: Section outside its stack in byte swapper\n");
    EXPECT_EQ(swapped.block, nullptr);
    std::free(before);
    // On refusal, nothing but the block is stored.
    EXPECT_EQ(swapped.headerSize, unset);
    for (Group group : {codeGroup, metricsGroup, auxGroup}) EXPECT_EQ(swapped.start[group], unset);
  }
}

TEST(SwappedAFMInfo, AnUnselectedGroupNeedsNoArena) {
  Record record({});
  afmInfoHandle handle = record.handle(afmPartAuxiliary);
  // Arenas of unselected groups are never read, so null stacks must not cause a refusal.
  handle.codeTablesStack = nullptr;
  handle.metricsStack = nullptr;
  Swapped swapped;
  swapRecord(handle, swapped);
  expectSwappedCopy(record, afmPartAuxiliary, swapped);
}

}  // namespace
