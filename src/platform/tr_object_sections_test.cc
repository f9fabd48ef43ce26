// SPDX-License-Identifier: MIT
#include "platform/tr_object_sections.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "object_file_builder.h"
#include "platform/tp_exception.h"
#include "platform/tr_byte_cursor.h"
#include "platform/tr_object_file.h"
#include "run_helper.h"
#include "sparse_file.h"

namespace {

// The two contents differ, so a lookup that returns the wrong section fails the comparison.
const std::string kServices = "Message: compose\nPort: Mail\n";
const std::string kRequest = "Message: check\n";
const std::string kCode = "\x55\x48\x89\xE5\xC3";

// Four sections in three segments; __bss carries flag 0x1 and is expected below to give none.
std::vector<TestSection> typicalSections() {
  return {{"__TEXT", "__text", kCode},
          {"__DATA", "__bss", std::string(64, '\0'), 0x1},
          {"__ICON", "__request", kRequest},
          {"__ICON", "__services", kServices}};
}

// The section's bytes as the stream over the file gives them; none for no stream.
std::optional<std::string> sectionOfFile(const std::string& path, const char* segment, const char* section) {
  // The helper owns this stream and closes it below once its bytes are copied.
  TRMemoryStream* stream = TRGetStreamOnSection(path.c_str(), segment, section);
  if (stream == nullptr) return std::nullopt;
  const char* data = nullptr;
  // TRGetMemoryBuffer writes every output it is given a pointer for, so these starting values are
  // always replaced when a stream exists.
  int length = -1;
  int capacity = -1;
  TRGetMemoryBuffer(stream, &data, &length, &capacity);
  // The copy must come before TRCloseMemory, which releases the bytes data points into.
  std::string bytes(data, static_cast<std::size_t>(length));
  TRCloseMemory(stream, 0);
  return bytes;
}

// Besides giving the bytes, this checks the header's promise that any range found lies within the
// file and is not empty; substr would otherwise throw for an offset past the end.
std::optional<std::string> sectionOfBytes(const std::string& file, std::string_view segment, std::string_view section) {
  std::optional<TRFileRange> range = TRFindObjectFileSection(file, segment, section);
  if (!range) return std::nullopt;
  EXPECT_TRUE(TRRangeFits(file.size(), range->offset, range->length));
  EXPECT_GT(range->length, 0u);
  return file.substr(range->offset, range->length);
}

std::string describe(bool wide, bool bigEndian) {
  return std::string(wide ? "64-bit " : "32-bit ") + (bigEndian ? "big-endian" : "little-endian");
}

// TRRangeFits(size, off, n) holds when off + n <= size without the sum overflowing: (10, 10, 0) is
// an empty range at the end and fits, while (10, 5, UINT64_MAX) would wrap if added.
TEST(TRByteCursor, RangesNeverOverflow) {
  EXPECT_TRUE(TRRangeFits(10, 10, 0));
  EXPECT_TRUE(TRRangeFits(10, 4, 6));
  EXPECT_FALSE(TRRangeFits(10, 4, 7));
  EXPECT_FALSE(TRRangeFits(10, 11, 0));
  EXPECT_FALSE(TRRangeFits(10, 5, UINT64_MAX));
  EXPECT_FALSE(TRRangeFits(UINT64_MAX, UINT64_MAX, 1));
  // Big-endian: bytes 01 02 03 04 give 0x01020304; the u16 then needs two bytes with one left,
  // returns 0 and fails, and the later u8 also gives 0 although a byte remains, because the
  // failure sticks.
  TRByteCursor cursor(std::string_view("\x01\x02\x03\x04\x05", 5), true);
  EXPECT_EQ(cursor.u32(), 0x01020304u);
  EXPECT_EQ(cursor.u16(), 0u);  // one byte left: the read fails and sticks
  EXPECT_FALSE(cursor.ok());
  EXPECT_EQ(cursor.u8(), 0u);
  TRByteCursor little(std::string_view("\x01\x02\x03\x04", 4), false);
  EXPECT_EQ(little.u32(), 0x04030201u);
  TRByteCursor name(std::string_view("ABCDEFGHIJKLMNOPQ", 17), true);
  // All sixteen bytes are non-zero, so the whole field is the name and the seventeenth byte is not
  // taken.
  EXPECT_EQ(name.name16(), "ABCDEFGHIJKLMNOP");  // a full field has no NUL
}

// Each of the four combinations of width and byte order is written to a real file and read through
// a path.
TEST(TRGetStreamOnSection, ReadsMachOInEveryForm) {
  TempTree tree;
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      std::string path = tree.write("Tool", buildMachO(wide, bigEndian, typicalSections()).bytes);
      SCOPED_TRACE(describe(wide, bigEndian));
      EXPECT_EQ(sectionOfFile(path, "__ICON", "__services"), kServices);
      EXPECT_EQ(sectionOfFile(path, "__ICON", "__request"), kRequest);
      EXPECT_EQ(sectionOfFile(path, "__TEXT", "__text"), kCode);
      EXPECT_EQ(sectionOfFile(path, "__DATA", "__bss"), std::nullopt);   // zero-fill
      // __text exists, but under __TEXT, so a matching section name alone is not enough.
      EXPECT_EQ(sectionOfFile(path, "__ICON", "__text"), std::nullopt);  // the segment counts in Mach-O
      EXPECT_EQ(sectionOfFile(path, "__ICON", "__missing"), std::nullopt);
    }
  }
}

// For each flags value here the bytes are present in the file, yet the lookup must give none.
TEST(TRGetStreamOnSection, SectionsWithoutBytesGiveNone) {
  for (uint32_t flags : {0x1u, 0xCu, 0x12u}) {
    TestMachO file = buildMachO(true, false, {{"__ICON", "__services", kServices, flags}});
    EXPECT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), std::nullopt) << flags;
  }
  // A section of size zero gives none rather than an empty range.
  TestMachO empty = buildMachO(false, true, {{"__ICON", "__services", ""}});
  EXPECT_EQ(sectionOfBytes(empty.bytes, "__ICON", "__services"), std::nullopt);
  // The bytes are present but the section is typed with no bits, like .bss in the ELF tests, so it
  // gives none.
  TestELF noBits = buildELF(true, false, {{"", "__services", kServices, 0, 8}});
  EXPECT_EQ(sectionOfBytes(noBits.bytes, "__ICON", "__services"), std::nullopt);
  TestELF emptyELF = buildELF(true, false, {{"", "__services", ""}});
  EXPECT_EQ(sectionOfBytes(emptyELF.bytes, "__ICON", "__services"), std::nullopt);
}

TEST(TRGetStreamOnSection, UniversalFilesGiveThisProcessorsSliceElseTheFirst) {
  // Width and byte order come from the processor number: 18 and 14 are even and below 0x10000,
  // giving 32-bit big-endian slices; 0x01000007 is odd and above, giving a 64-bit little-endian
  // one.
  auto slice = [](uint32_t cputype, const std::string& text) {
    return buildMachO(cputype > 0xFFFF, cputype % 2 == 0, {{"__ICON", "__services", text}}, cputype).bytes;
  };
  constexpr uint32_t kPowerPC = 18;
  constexpr uint32_t kX86_64 = 0x01000007;
  constexpr uint32_t kSparc = 14;
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "64-bit universal header" : "32-bit universal header");
    // On a processor matching neither slice, the first slice is the one read.
    std::string foreign = buildUniversal(wide, {{kPowerPC, slice(kPowerPC, "ppc")}, {kSparc, slice(kSparc, "sparc")}});
    EXPECT_EQ(sectionOfBytes(foreign, "__ICON", "__services"), "ppc");
#if defined(__x86_64__)
    std::string mixed = buildUniversal(wide, {{kPowerPC, slice(kPowerPC, "ppc")}, {kX86_64, slice(kX86_64, "x86_64")}});
    TempTree tree;
    // Read through a file path, so the slice is found through TRObjectBytes reading an open file.
    EXPECT_EQ(sectionOfFile(tree.write("Fat", mixed), "__ICON", "__services"), "x86_64");
    // This processor's slice is taken even when it lacks the section.
    std::string without =
        buildUniversal(wide, {{kPowerPC, slice(kPowerPC, "ppc")},
                              {kX86_64, buildMachO(true, false, {{"__ICON", "__request", "r"}}, kX86_64).bytes}});
    // Once this processor's slice is chosen there is no fallback to another slice that has the
    // section.
    EXPECT_EQ(sectionOfBytes(without, "__ICON", "__services"), std::nullopt);
#endif
    // A universal file inside a slice is not read.
    std::string nested = buildUniversal(wide, {{kPowerPC, foreign}});
    EXPECT_EQ(sectionOfBytes(nested, "__ICON", "__services"), std::nullopt);
  }
}

TEST(TRGetStreamOnSection, ReadsELFInEveryForm) {
  // ELF sections carry no segment name; the lookup ignores the segment it is asked for.
  const std::vector<TestSection> sections = {{"", ".text", kCode},
                                             {"", ".bss", std::string(32, '\0'), 0, 8},
                                             {"", "__request", kRequest},
                                             {"", "__services", kServices}};
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(describe(wide, bigEndian));
      std::string file = buildELF(wide, bigEndian, sections).bytes;
      EXPECT_EQ(sectionOfBytes(file, "__ICON", "__services"), kServices);
      EXPECT_EQ(sectionOfBytes(file, "__OTHER", "__services"), kServices);  // the segment is not checked
      EXPECT_EQ(sectionOfBytes(file, "__ICON", "__request"), kRequest);
      // The pair "__TEXT", "__text" is the one that maps to .text.
      EXPECT_EQ(sectionOfBytes(file, "__TEXT", "__text"), kCode);
      // Outside that pair the section name is used as given, and no section is named __text.
      EXPECT_EQ(sectionOfBytes(file, "__ICON", "__text"), std::nullopt);
      EXPECT_EQ(sectionOfBytes(file, "__DATA", ".bss"), std::nullopt);
      // The empty name matches the null section at index 0, which has no bytes and must give none.
      EXPECT_EQ(sectionOfBytes(file, "__ICON", ""), std::nullopt);  // the null section has the empty name
    }
  }
}

// Each case breaks one field of a valid file; every one gives none.
TEST(TRGetStreamOnSection, MalformedMachOGivesNone) {
  // at gives the offset of one field in a freshly built file, and value is what is written there,
  // four bytes wide in the file's byte order.
  struct Case {
    const char* what;
    std::size_t (*at)(const TestMachO&);
    uint64_t value;
  };
  const Case cases[] = {
      {"zero cmdsize", [](const TestMachO& f) { return f.firstCommandAt + 4; }, 0},
      {"cmdsize below its header", [](const TestMachO& f) { return f.firstCommandAt + 4; }, 4},
      {"cmdsize past the commands", [](const TestMachO& f) { return f.firstCommandAt + 4; }, 0x10000},
      {"huge ncmds", [](const TestMachO& f) { return f.ncmdsAt; }, 0xFFFFFFFF},
      {"sizeofcmds past the end", [](const TestMachO& f) { return f.sizeofcmdsAt; }, 0xFFFFFFF0},
      {"huge nsects", [](const TestMachO& f) { return f.nsectsAt(); }, 0x7FFFFFFF},
      {"section offset past the end", [](const TestMachO& f) { return f.firstSectionAt + f.sectionOffsetField(); },
       0xFFFFFFF0},
      {"section size past the end", [](const TestMachO& f) { return f.firstSectionAt + f.sectionSizeField(); },
       0x7FFFFFFF},
  };
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      for (const Case& c : cases) {
        // Rebuilt for each case so that exactly one field is broken at a time.
        TestMachO file = buildMachO(wide, bigEndian, {{"__ICON", "__services", kServices}});
        // Confirming the intact file first shows that the none below comes from the broken field.
        ASSERT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), kServices);
        putWord(file.bytes, c.at(file), c.value, 4, bigEndian);
        EXPECT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), std::nullopt)
            << c.what << ", " << describe(wide, bigEndian);
      }
    }
  }
  // A 64-bit size whose high word alone is set.
  TestMachO file = buildMachO(true, false, {{"__ICON", "__services", kServices}});
  // The low word still holds the true size, 28 bytes, so the value is 0x10000001C; a reader
  // keeping only 32 bits would find the section, and this must give none.
  putWord(file.bytes, file.firstSectionAt + file.sectionSizeField(), 0x100000000 + kServices.size(), 8, false);
  EXPECT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), std::nullopt);

  // The universal header is built 32-bit and big-endian, so its words are written big-endian.
  std::string image = buildMachO(false, true, {{"__ICON", "__services", kServices}}).bytes;
  std::string universal = buildUniversal(false, {{18, image}});
  std::string broken = universal;
  // That many slice entries cannot fit in the file.
  putWord(broken, 4, 0x10000000, 4, true);  // nfat_arch
  EXPECT_EQ(sectionOfBytes(broken, "__ICON", "__services"), std::nullopt);
  broken = universal;
  // A universal file with no slices has nothing to choose.
  putWord(broken, 4, 0, 4, true);
  EXPECT_EQ(sectionOfBytes(broken, "__ICON", "__services"), std::nullopt);
  broken = universal;
  putWord(broken, 16, 0xFFFFFFF0, 4, true);  // slice offset
  EXPECT_EQ(sectionOfBytes(broken, "__ICON", "__services"), std::nullopt);
  broken = universal;
  // The slice claims one byte more than the image it holds.
  putWord(broken, 20, image.size() + 1, 4, true);  // slice size
  EXPECT_EQ(sectionOfBytes(broken, "__ICON", "__services"), std::nullopt);
}

TEST(TRGetStreamOnSection, MalformedELFGivesNone) {
  // The width varies per case because ELF header fields differ in size.
  struct Case {
    const char* what;
    std::size_t (*at)(const TestELF&);
    std::size_t width;
    uint64_t value;
  };
  const Case cases[] = {
      {"no sections (extended numbering)", [](const TestELF& f) { return f.shnumAt; }, 2, 0},
      {"name table index out of range", [](const TestELF& f) { return f.shstrndxAt; }, 2, 9},
      {"extended name table index", [](const TestELF& f) { return f.shstrndxAt; }, 2, 0xFFFF},
      {"entry size too small", [](const TestELF& f) { return f.shentsizeAt; }, 2, 16},
      {"section table past the end", [](const TestELF& f) { return f.shoffAt; }, 4, 0xFFFFFFF0},
      {"many sections", [](const TestELF& f) { return f.shnumAt; }, 2, 0xFFFE},
      {"name table without bytes", [](const TestELF& f) { return f.headerAt(2) + f.typeField(); }, 4, 8},
      {"name table past the end", [](const TestELF& f) { return f.headerAt(2) + f.offsetField(); }, 4, 0xFFFFFF00},
      {"section past the end", [](const TestELF& f) { return f.headerAt(1) + f.sizeField(); }, 4, 0x7FFFFFFF},
      {"name past the name table", [](const TestELF& f) { return f.headerAt(1); }, 4, 0x7FFFFFFF},
      {"class 3", [](const TestELF&) { return std::size_t{4}; }, 1, 3},
      {"byte order 0", [](const TestELF&) { return std::size_t{5}; }, 1, 0},
  };
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      for (const Case& c : cases) {
        TestELF file = buildELF(wide, bigEndian, {{"", "__services", kServices}});
        ASSERT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), kServices);
        putWord(file.bytes, c.at(file), c.value, c.width, bigEndian);
        EXPECT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), std::nullopt)
            << c.what << ", " << describe(wide, bigEndian);
      }
    }
  }
  // A name table whose last name lacks its NUL: that name matches nothing.
  TestELF file = buildELF(false, false, {{"", "__services", kServices}});
  // The table then ends right after the last name's characters, and the reader must not look past
  // it for the terminator.
  putWord(file.bytes, file.headerAt(2) + file.sizeField(), 11, 4, false);  // "\0__services" without its NUL
  EXPECT_EQ(sectionOfBytes(file.bytes, "__ICON", "__services"), std::nullopt);
}

// Every prefix of a valid file whose wanted section ends it gives none.
TEST(TRGetStreamOnSection, EveryTruncationGivesNone) {
  // In each file the wanted section lies at the end, so every shorter prefix cuts it off.
  const std::pair<const char*, std::string> files[] = {
      {"Mach-O", buildMachO(true, false, typicalSections()).bytes},
      {"Mach-O 32", buildMachO(false, true, typicalSections()).bytes},
      {"universal", buildUniversal(false, {{18, buildMachO(false, true, typicalSections()).bytes}})},
      {"ELF", buildELF(true, false, {{"", "__services", kServices}}).bytes},
      {"ELF 32", buildELF(false, true, {{"", "__services", kServices}}).bytes},
  };
  TempTree tree;
  for (const auto& [what, bytes] : files) {
    ASSERT_EQ(sectionOfBytes(bytes, "__ICON", "__services"), kServices) << what;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // ASSERT stops at the first failing prefix instead of reporting hundreds.
      ASSERT_EQ(sectionOfBytes(bytes.substr(0, n), "__ICON", "__services"), std::nullopt) << what << " " << n;
    }
    // A sample through real files: nothing, less than a magic, the magic alone, half, and all but
    // the last byte.
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{4}, bytes.size() / 2, bytes.size() - 1}) {
      EXPECT_EQ(sectionOfFile(tree.write("cut", bytes.substr(0, n)), "__ICON", "__services"), std::nullopt)
          << what << " " << n;
    }
  }
}

TEST(TRGetStreamOnSection, OtherFilesGiveNone) {
  TempTree tree;
  EXPECT_EQ(sectionOfFile(tree.write("script", "#!/bin/sh\necho\n"), "__TEXT", "__text"), std::nullopt);
  EXPECT_EQ(sectionOfFile(tree.write("empty", ""), "__TEXT", "__text"), std::nullopt);
  // It begins with a value formatOf accepts as Mach-O, yet is too short to hold the section, so it
  // still gives none.
  EXPECT_EQ(sectionOfFile(tree.write("class", "\xCA\xFE\xBA\xBE\x00\x00\x00\x34"), "__TEXT", "__text"), std::nullopt);
  // A directory, a missing path and a FIFO all fail to open as regular files.
  EXPECT_EQ(sectionOfFile(tree.mkdir("dir"), "__TEXT", "__text"), std::nullopt);
  EXPECT_EQ(sectionOfFile(tree.path() + "/missing", "__TEXT", "__text"), std::nullopt);
  std::string fifo = tree.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(sectionOfFile(fifo, "__TEXT", "__text"), std::nullopt);
  std::string good = tree.write("good", buildMachO(true, false, typicalSections()).bytes);
  // A null argument gives none before anything is opened.
  EXPECT_EQ(TRGetStreamOnSection(nullptr, "__TEXT", "__text"), nullptr);
  EXPECT_EQ(TRGetStreamOnSection(good.c_str(), nullptr, "__text"), nullptr);
  EXPECT_EQ(TRGetStreamOnSection(good.c_str(), "__TEXT", nullptr), nullptr);
}

// Files of terabytes whose section lies far out: only the headers and the
// section are read, never the whole file.
TEST(TRGetStreamOnSection, ReadsOnlyTheHeadersAndTheSection) {
  TempTree tree;
  // 1 << 40 is one terabyte; the sparse files below take only the space of the pieces written.
  const uint64_t far = uint64_t{1} << 40;
  const std::string text = std::string("\xc3", 1);

  TestELF elf = buildELF(true, false, {{"", ".text", text}, {"", "__services", kServices}});
  // The second section, __services, is moved a terabyte out while .text stays near the start.
  putWord(elf.bytes, elf.headerAt(2) + elf.offsetField(), far, 8, false);
  std::string path = writeSparseFile(tree.path() + "/elf", {{0, elf.bytes}, {far, kServices}});
  EXPECT_EQ(sectionOfFile(path, "__ICON", "__services"), kServices);
  EXPECT_EQ(sectionOfFile(path, "__TEXT", "__text"), text);

  // Mach-O offsets are 32 bits: 3 GiB out. Both sections in one segment,
  // so that the second entry follows the first.
  const uint64_t farMachO = uint64_t{3} << 30;
  TestMachO machO = buildMachO(true, false, {{"__ICON", "__request", kRequest}, {"__ICON", "__services", kServices}});
  // The second section entry follows the first at sectionSize bytes, so this moves __services.
  putWord(machO.bytes, machO.firstSectionAt + machO.sectionSize + machO.sectionOffsetField(), farMachO, 4, false);
  path = writeSparseFile(tree.path() + "/macho", {{0, machO.bytes}, {farMachO, kServices}});
  EXPECT_EQ(sectionOfFile(path, "__ICON", "__services"), kServices);

  // A universal file whose slice lies a terabyte out.
  std::string image = buildMachO(true, false, {{"__ICON", "__services", kServices}}).bytes;
  std::string universal = buildUniversal(true, {{0x01000007, image}});
  // In the 64-bit universal header the slice offset is written as eight bytes.
  putWord(universal, 16, far, 8, true);  // the first slice's offset
  // Only the first 40 bytes, the header and its one entry, are kept at the start; the slice itself
  // is written far out.
  path = writeSparseFile(tree.path() + "/universal", {{0, universal.substr(0, 40)}, {far, image}});
  EXPECT_EQ(sectionOfFile(path, "__ICON", "__services"), kServices);
}

TEST(TRGetStreamOnSection, ASectionAboveTheLimitRaises) {
  TempTree tree;
  TestELF elf = buildELF(true, false, {{"", ".text", std::string("\xc3", 1)}, {"", "__services", kServices}});
  // 1 << 20 is 1 MiB; the section then runs one byte past the size limit.
  const uint64_t offset = 1 << 20;
  putWord(elf.bytes, elf.headerAt(2) + elf.offsetField(), offset, 8, false);
  putWord(elf.bytes, elf.headerAt(2) + elf.sizeField(), TPFileSizeLimit + 1, 8, false);
  // The sparse file is exactly long enough for the section, so the range fits and only the size
  // limit fails.
  std::string path = writeSparseFile(tree.path() + "/tool", elf.bytes, offset + TPFileSizeLimit + 1);
  try {
    TRGetStreamOnSection(path.c_str(), "__ICON", "__services");
    ADD_FAILURE() << "no exception";
  } catch (const TPException& e) {
    EXPECT_EQ(e.name(), TPString(TPFileTooLargeException));
    // The message shows the limit as 67108864 bytes, that is 64 MiB.
    EXPECT_EQ(e.reason().cString(), "the section __services of " + path + " is larger than 67108864 bytes");
  }
  // Where it lies is still known: that is all a judgement of the executable needs.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  ASSERT_TRUE(file);
  // Finding the range has no size limit; only building a stream raises.
  std::optional<TRFileRange> range = TRFindSectionOfFile(*file, "__ICON", "__services");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->length, TPFileSizeLimit + 1);
  EXPECT_TRUE(TRFindSectionOfFile(*file, "__TEXT", "__text"));
}

// The system toolchain's own output, when the machine has it.
std::string findTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= tries the last entry after the final colon; for "/a::/b" the pieces are "/a", an
  // empty one and "/b".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // end > start skips empty entries such as the middle one of "/a::/b".
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// All output is discarded; only an exit status of zero counts as success.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class ToolchainELF : public testing::Test {
 protected:
  void SetUp() override {
    cc_ = findTool("cc");
    objcopy_ = findTool("objcopy");
    if (cc_.empty() || objcopy_.empty()) GTEST_SKIP() << "cc or objcopy is not installed";
    // The zeroed array gives the built files a .bss section with no bits.
    tree_.write("tiny.c", "int zeroed[64];\nint tiny(void) { return 42; }\nint main(void) { return tiny() - 42; }\n");
    services_ = tree_.write("services.txt", kServices);
    // empty.txt is later added as __request, a section of size zero.
    tree_.write("empty.txt", "");
  }
  // Builds with the given cc arguments, then adds the request sections.
  std::string build(const std::string& name, const std::string& ccArguments) {
    std::string out = tree_.path() + "/" + name;
    std::string plain = out + ".plain";
    std::string dir = tree_.path();
    // The plain build is kept, so the tests can also read a file without the added sections.
    if (!run(cc_ + " " + ccArguments + " -o " + plain + " " + dir + "/tiny.c")) return "";
    if (!run(objcopy_ + " --add-section __services=" + services_ + " --add-section __request=" + dir + "/empty.txt " +
             plain + " " + out)) {
      return "";
    }
    return out;
  }
  TempTree tree_;
  std::string cc_;
  std::string objcopy_;
  std::string services_;
};

TEST_F(ToolchainELF, ObjectAndExecutable) {
  for (const auto& [name, arguments] : {std::pair<std::string, std::string>{"tiny.o", "-c"}, {"tiny", ""}}) {
    std::string path = build(name, arguments);
    ASSERT_FALSE(path.empty()) << "the toolchain could not build " << name;
    EXPECT_EQ(sectionOfFile(path, "__ICON", "__services"), kServices) << name;
    std::optional<std::string> text = sectionOfFile(path, "__TEXT", "__text");
    ASSERT_TRUE(text) << name;
    EXPECT_FALSE(text->empty());
    EXPECT_EQ(sectionOfFile(path, "__ICON", "__request"), std::nullopt) << name;  // added empty
    EXPECT_EQ(sectionOfFile(path, "__DATA", ".bss"), std::nullopt) << name;       // no bits
    // The plain file lacks __services, so its lookup gives none.
    EXPECT_EQ(sectionOfFile(path + ".plain", "__ICON", "__services"), std::nullopt) << name;
  }
}

TEST_F(ToolchainELF, EveryTruncationOfAnObjectGivesNoCrash) {
  std::string path = build("tiny.o", "-c");
  ASSERT_FALSE(path.empty());
  std::string bytes = readFile(path);
  ASSERT_TRUE(sectionOfBytes(bytes, "__ICON", "__services"));
  std::size_t found = 0;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string prefix = bytes.substr(0, n);
    // Counts prefixes in which the section was found; the .text lookup only has to return without
    // crashing.
    found += sectionOfBytes(prefix, "__ICON", "__services").has_value();
    (void)sectionOfBytes(prefix, "__TEXT", "__text");
  }
  // The section headers end the toolchain's object files, so no prefix holds them all.
  EXPECT_EQ(found, 0u);
}

}  // namespace
