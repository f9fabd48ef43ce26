// SPDX-License-Identifier: MIT
#include "storage/tr_string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/tr_error.h"

namespace {

// Reads back the table's bytesUsed. It starts at -1 so that a call that wrote nothing shows as an
// impossible count rather than a plausible one.
int32_t used(const TRStringTable* table) {
  int32_t n = -1;
  TRGetStringTableInfo(table, nullptr, &n, nullptr, nullptr, nullptr, nullptr);
  return n;
}

// Copies the used bytes of the arena, so a test can compare whole contents or check that a failed
// insertion left them as they were.
std::string bytesOf(const TRStringTable* table) {
  void* base = nullptr;
  int32_t n = 0;
  TRGetStringTableInfo(table, &base, &n, nullptr, nullptr, nullptr, nullptr);
  return std::string(static_cast<const char*>(base), static_cast<std::size_t>(n));
}

// The out-offset starts at 12345 so that an insertion that never writes it fails the expected 0 or
// TRNoStringOffset instead of passing by chance.
uint32_t insert(TRStringTable* table, const char* string) {
  uint32_t offset = 12345;
  TRStringTableInsert(table, string, &offset);
  return offset;
}

// Traced layout: "" takes offset 0 and one byte, "copy" offsets 1 to 5, "paste" offsets 6 to 11,
// twelve bytes in all. That is why offset 6 lies at first + 5.
TEST(TRStringTable, StoresEachStringOnceBackToBack) {
  TRStringTable* table = TRCreateStringTable(stackHeap, 1024, 65536, 0);
  EXPECT_EQ(insert(table, ""), 0u);
  EXPECT_EQ(used(table), 1);
  uint32_t offset = 0;
  const char* first = TRStringTableInsert(table, "copy", &offset);
  EXPECT_EQ(offset, 1u);
  const char* again = TRStringTableInsert(table, std::string("copy").c_str(), &offset);
  EXPECT_EQ(again, first) << "found by contents, not by pointer";
  EXPECT_EQ(offset, 1u);
  EXPECT_EQ(insert(table, "paste"), 6u);
  EXPECT_EQ(insert(table, ""), 0u);
  EXPECT_EQ(bytesOf(table), std::string("\0copy\0paste\0", 12));
  EXPECT_EQ(TRStringTablePtrFromOffset(table, 6), first + 5);
  EXPECT_EQ(TRStringTableOffsetFromPtr(table, first), 1u);
  EXPECT_EQ(TRStringTableInsert(table, "copy", nullptr), first) << "the out-offset is optional";

  // A null string stores nothing, so the count stays at the twelve bytes above.
  EXPECT_EQ(TRStringTableInsert(table, nullptr, &offset), nullptr);
  EXPECT_EQ(offset, TRNoStringOffset);
  EXPECT_EQ(used(table), 12);
  TRDestroyStringTable(table);
}

// Each name is 7 to 11 bytes with its terminator, so 600 of them outgrow the first 1024 bytes.
// Reinserting must then give back the old offsets and store nothing new.
TEST(TRStringTable, UniquingSurvivesTheArenaMoving) {
  TRStringTable* table = TRCreateStringTable(stackHeap, 1024, 65536, 0);
  std::vector<std::string> texts;
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 600; ++i) {  // about 6 kB: several moves
    texts.push_back("type-" + std::to_string(i * 37));
    offsets.push_back(insert(table, texts.back().c_str()));
  }
  int32_t size = 0;
  TRGetStringTableInfo(table, nullptr, nullptr, &size, nullptr, nullptr, nullptr);
  EXPECT_GT(size, 1024);
  const int32_t before = used(table);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_STREQ(TRStringTablePtrFromOffset(table, offsets[i]), texts[i].c_str());
    ASSERT_EQ(insert(table, texts[i].c_str()), offsets[i]) << texts[i];
  }
  EXPECT_EQ(used(table), before) << "no duplicate after the moves";
  TRDestroyStringTable(table);
}

// Each case gets a fresh table of size 0, so the stored prefix sits at offset 0 and uses strlen +
// 1 bytes. The fourth field of "a\0bc" stops strnlen at 1.
TEST(TRStringTable, InsertWithLengthTakesAPrefixAsItsOwnString) {
  struct Case {
    const char* characters;
    int32_t length;
    const char* stored;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"a\0bc", 4, "a"},  // a zero byte ends the string there
      {"xyz", 0, ""},
  };
  for (const Case& c : cases) {
    TRStringTable* table = TRCreateStringTable(stackHeap, 0, 0, 0);
    uint32_t offset = 99;
    const char* stored = TRStringTableInsertWithLength(table, c.characters, c.length, &offset);
    EXPECT_STREQ(stored, c.stored);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(used(table), static_cast<int32_t>(std::strlen(c.stored) + 1));
    EXPECT_EQ(TRStringTableInsert(table, c.stored, nullptr), stored) << "the zero-terminated text finds that copy";
    TRDestroyStringTable(table);
  }
}

// The memory already holds "a\0b\0". The first insertion builds the index from those bytes, so "b"
// is found at 2 without being stored. Resetting to offset 2 drops the index entry of "b" with its
// bytes, and "b" is then stored again at 2. The second reset, given by pointer, drops "b" and "c",
// while "a" below the target stays.
TEST(TRStringTable, TableOverMemoryIndexesLazilyAndResets) {
  char memory[16] = {'a', 0, 'b', 0};
  TRStringTable* table = TRCreateStringTableFromMemory(memory, 4, sizeof memory, 0, 0, stackHeap, false);
  EXPECT_EQ(table->index, nullptr);
  EXPECT_EQ(insert(table, "b"), 2u);
  EXPECT_NE(table->index, nullptr);
  EXPECT_EQ(used(table), 4);
  EXPECT_EQ(insert(table, "a"), 0u);

  TRResetStringTable(table, nullptr, 2);
  EXPECT_EQ(used(table), 2);
  EXPECT_EQ(insert(table, "b"), 2u) << "stored anew";
  EXPECT_EQ(used(table), 4);
  EXPECT_EQ(insert(table, "c"), 4u);
  TRResetStringTable(table, TRStringTablePtrFromOffset(table, 2), 0);
  EXPECT_EQ(insert(table, "c"), 2u) << "the dropped strings left the index";
  EXPECT_EQ(insert(table, "a"), 0u) << "strings below the target stay";
  TRDestroyStringTable(table);
}

// Only the "a" at offset 0 is filed, because indexStrings skips the equal copy at 2. The reset
// removes nothing from the index, and "a" is still found at 0.
TEST(TRStringTable, ResetKeepsAnEqualStringBelowTheTargetFindable) {
  char memory[8] = {'a', 0, 'a', 0};
  TRStringTable* table = TRCreateStringTableFromMemory(memory, 4, sizeof memory, 0, 0, stackHeap, false);
  EXPECT_EQ(insert(table, "a"), 0u);
  TRResetStringTable(table, nullptr, 2);
  EXPECT_EQ(insert(table, "a"), 0u);
  EXPECT_EQ(used(table), 2);
  TRDestroyStringTable(table);
}

// "bc" has no terminator within the four used bytes, so indexing stops before it. Inserting "bc"
// then stores a new copy at the top, offset 4.
TEST(TRStringTable, UnterminatedMemoryIsNotReadPast) {
  char memory[8] = {'a', 0, 'b', 'c'};  // the last string has no terminator within the used bytes
  TRStringTable* table = TRCreateStringTableFromMemory(memory, 4, sizeof memory, 0, 0, stackHeap, false);
  EXPECT_EQ(insert(table, "a"), 0u);
  EXPECT_EQ(insert(table, "bc"), 4u);
  TRDestroyStringTable(table);
}

// Offset 10 lies past the four used bytes. The table logs its assertion, skips index removal, and
// the stack reset logs its own line after it.
TEST(TRStringTable, InvalidResetIsLogged) {
  TRStringTable* table = TRCreateStringTable(stackHeap, 64, 0, 0);
  insert(table, "abc");
  testing::internal::CaptureStderr();
  TRResetStringTable(table, nullptr, 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Assertion failed: TRResetStringTable: invalid state to reset to\n"
            "Assertion failed: TRResetStack: invalid state to reset to\n");
  TRDestroyStringTable(table);
}

// Every case has room for 8 bytes. "four" takes 5, so "long" (5 more) and "longer" raise
// errStringTableFull with their lengths, while "ab" (3 bytes) still fits at offset 5.
TEST(TRStringTable, FullTableRaisesStringTableFullAndStaysUnchanged) {
  struct Case {
    int32_t type;
    int32_t size;
    int32_t maxSize;
    bool share;
  };
  const Case cases[] = {
      {stackPageAligned, 8, 0, false},
      {stackVirtualMemory, 8, 8, false},
      {stackVirtualMemory, 8, 65536, true},
  };
  for (const Case& c : cases) {
    TRStringTable* table = TRCreateStringTable(c.type, c.size, c.maxSize, 0);
    if (c.share) TRSetStrTableShared(table);
    EXPECT_EQ(insert(table, "four"), 0u);
    const std::string before = bytesOf(table);
    try {
      TRStringTableInsert(table, "long", nullptr);
      ADD_FAILURE() << "no error for type " << c.type;
    } catch (const TRError& error) {
      EXPECT_EQ(error.code(), errStringTableFull);
      EXPECT_EQ(error.data1(), reinterpret_cast<uintptr_t>(table));
      EXPECT_EQ(error.data2(), 4u);
    }
    EXPECT_EQ(bytesOf(table), before);
    // The allocation raises before TRStringIndexAdd, so the failed string must not be findable.
    EXPECT_FALSE(
        TRStringIndexFind(table->index, TRStringTablePtrFromOffset(table, 0), "long", TRStringIndexHash("long")));
    try {
      TRStringTableInsertWithLength(table, "longer", 6, nullptr);
      ADD_FAILURE() << "no error for type " << c.type;
    } catch (const TRError& error) {
      EXPECT_EQ(error.code(), errStringTableFull);
      EXPECT_EQ(error.data2(), 6u);
    }
    EXPECT_EQ(insert(table, "ab"), 5u) << "what still fits goes in";
    TRDestroyStringTable(table);
  }
}

}  // namespace
