// SPDX-License-Identifier: MIT
#include "storage/tr_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/tr_error.h"
#include "platform/tr_vm.h"

namespace {

// Runs body, which must raise a TRError, and returns it.
template <typename Body>
TRError raisedBy(Body body) {
  // Only a TRError is caught; any other exception passes on and fails the test.
  try {
    body();
  } catch (const TRError& error) {
    return error;
  }
  ADD_FAILURE() << "no TRError raised";
  // A zero error lets the caller's checks fail instead of reading something undefined.
  return TRError(0, 0, 0);
}

int32_t used(const TRStack* stack) {
  // -1 stays if TRGetStackInfo never writes bytesUsed.
  int32_t n = -1;
  TRGetStackInfo(stack, nullptr, &n, nullptr, nullptr, nullptr, nullptr);
  return n;
}

TEST(TRStack, CreateGivesAnEmptyOwningArenaAndSizeZeroMeans256) {
  // Size 0 becomes 256, and clientData 77 must come back unchanged.
  TRStack* stack = TRCreateStack(stackHeap, 0, 0, 77);
  ASSERT_NE(stack->base, nullptr);
  EXPECT_TRUE(stack->ownsMemory);
  EXPECT_FALSE(stack->shared);
  EXPECT_EQ(stack->top, stack->base);

  // A non-null start value proves that base was really written.
  void* base = reinterpret_cast<void*>(1);
  int32_t bytesUsed = -1, size = -1, type = -1;
  uintptr_t clientData = 0;
  TRGetStackInfo(stack, &base, &bytesUsed, &size, nullptr, &clientData, &type);
  EXPECT_EQ(base, stack->base);
  EXPECT_EQ(bytesUsed, 0);
  EXPECT_EQ(size, 256);
  EXPECT_EQ(clientData, 77u);
  EXPECT_EQ(type, stackHeap);

  // Only the non-null out-parameters are written.
  int32_t maxSize = 12345;
  TRGetStackInfo(stack, nullptr, nullptr, nullptr, &maxSize, nullptr, nullptr);
  EXPECT_EQ(maxSize, 0);
  // Space remaining is size minus used: 256 - 0.
  EXPECT_EQ(TRSpaceRemainingInStack(stack), 256);
  EXPECT_EQ(TRSpaceRemainingInStack(nullptr), 0);
  TRDestroyStack(stack);
}

TEST(TRStack, OffsetsFollowAlignment) {
  struct Request {
    int32_t count;
    int32_t alignment;
    uint32_t offset;
  };
  struct Case {
    const char* name;
    std::vector<Request> requests;
    int32_t usedAfter;
  };
  // "3 then 4 aligned to 4": top is 3, 3 + 3 = 6, 6 - 6 % 4 = 4, top ends at 8; "zero bytes": 5 +
  // 7 = 12, 12 - 12 % 8 = 8.
  const Case cases[] = {
      {"contiguous with alignment 1", {{3, 1, 0}, {4, 1, 3}, {1, 1, 7}}, 8},
      {"3 then 4 aligned to 4", {{3, 4, 0}, {4, 4, 4}}, 8},
      {"zero bytes move top to the aligned offset", {{5, 1, 0}, {0, 8, 8}}, 8},
      {"alignment below 1 counts as 1", {{3, 0, 0}, {2, -4, 3}}, 5},
      {"aligned already", {{8, 8, 0}, {8, 8, 8}, {1, 16, 16}}, 17},
  };
  for (const Case& c : cases) {
    TRStack* stack = TRCreateStack(stackHeap, 64, 0, 0);
    for (const Request& r : c.requests) {
      EXPECT_EQ(TRStackAllocOffset(stack, r.count, r.alignment), r.offset) << c.name;
    }
    EXPECT_EQ(used(stack), c.usedAfter) << c.name;
    TRDestroyStack(stack);
  }
}

TEST(TRStack, HeapArenaDoublesUntilTheRequestFitsAndKeepsItsData) {
  struct Case {
    int32_t request;
    int32_t sizeAfter;
  };
  // With 1000 used: 1100 doubles 1024 once to 2048; 6000 doubles three times to 8192; 1024 fits
  // exactly, so there is no growth.
  for (const Case& c : {Case{100, 2048}, Case{5000, 8192}, Case{24, 1024}}) {
    TRStack* stack = TRCreateStack(stackHeap, 1024, 0, 0);
    auto* first = static_cast<uint8_t*>(TRStackAllocPtr(stack, 1000, 1));
    for (int i = 0; i < 1000; ++i) first[i] = static_cast<uint8_t>(i * 7);
    auto* block = static_cast<uint8_t*>(TRStackAllocPtr(stack, c.request, 1));
    EXPECT_EQ(stack->size, c.sizeAfter) << c.request;
    EXPECT_EQ(block, stack->base + 1000) << "the pointer is taken after the move";
    EXPECT_EQ(used(stack), 1000 + c.request);
    auto* data = static_cast<uint8_t*>(TRStackPtrFromOffset(stack, 0));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(data[i], static_cast<uint8_t>(i * 7)) << c.request;
    std::memset(block, 0xAB, static_cast<std::size_t>(c.request));  // the new block is really there
    EXPECT_EQ(TRStackOffsetFromPtr(stack, block), 1000u);
    TRDestroyStack(stack);
  }
}

TEST(TRStack, NonOwningHeapArenaCopiesItsDataOnFirstGrowth) {
  std::vector<uint8_t> callers(16);
  std::iota(callers.begin(), callers.end(), 1);
  const std::vector<uint8_t> original = callers;
  // Ten of the caller's 16 bytes count as used, and the arena does not own them.
  TRStack* stack = TRCreateStackFromMemory(callers.data(), 10, 16, 0, 5, stackHeap, false);
  EXPECT_EQ(used(stack), 10);
  EXPECT_EQ(TRStackAllocOffset(stack, 6, 1), 10u);  // still fits: stays in the caller's memory
  EXPECT_EQ(stack->base, callers.data());
  EXPECT_FALSE(stack->ownsMemory);

  // End 17 is past 16: size doubles to 32 in a new block that receives a copy of the 16 used
  // bytes.
  EXPECT_EQ(TRStackAllocOffset(stack, 1, 1), 16u);
  EXPECT_NE(stack->base, callers.data());
  EXPECT_TRUE(stack->ownsMemory);
  EXPECT_EQ(stack->size, 32);
  EXPECT_EQ(std::memcmp(stack->base, original.data(), 16), 0);
  EXPECT_EQ(callers, original) << "the caller's memory is left alone";
  TRDestroyStack(stack);  // frees only its own block (the sanitizer build checks)

  // A heap arena of size 0 over no memory still grows instead of doubling 0 forever.
  TRStack* empty = TRCreateStackFromMemory(nullptr, 0, 0, 0, 0, stackHeap, false);
  EXPECT_EQ(TRStackAllocOffset(empty, 3, 1), 0u);
  EXPECT_EQ(empty->size, 4);
  EXPECT_TRUE(empty->ownsMemory);
  TRDestroyStack(empty);
  uint8_t one = 9;
  // One byte used, end 6: the size grows 1, 2, 4, 8, and the copy keeps the byte 9.
  TRStack* tiny = TRCreateStackFromMemory(&one, 1, 1, 0, 0, stackHeap, false);
  EXPECT_EQ(TRStackAllocOffset(tiny, 5, 1), 1u);
  EXPECT_EQ(tiny->size, 8);
  EXPECT_EQ(tiny->base[0], 9);
  TRDestroyStack(tiny);
}

TEST(TRStack, PageAlignedArenaDoesNotGrow) {
  TRStack* stack = TRCreateStack(stackPageAligned, 100, 0, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stack->base) % vm_page_size, 0u);
  EXPECT_EQ(TRStackAllocOffset(stack, 90, 1), 0u);
  uint8_t* top = stack->top;
  // 90 + 11 = 101 passes the fixed 100 bytes; data1 carries the arena and data2 the refused count.
  TRError error = raisedBy([&] { TRStackAllocOffset(stack, 11, 1); });
  EXPECT_EQ(error.code(), errStackFull);
  EXPECT_EQ(error.data1(), reinterpret_cast<uintptr_t>(stack));
  EXPECT_EQ(error.data2(), 11u);
  EXPECT_EQ(stack->top, top);
  EXPECT_EQ(stack->size, 100);
  // The end is 100, equal to the capacity, and is accepted.
  EXPECT_EQ(TRStackAllocOffset(stack, 10, 1), 90u);  // exactly full is fine
  EXPECT_EQ(TRSpaceRemainingInStack(stack), 0);
  TRDestroyStack(stack);
}

TEST(TRStack, VirtualMemoryArenaFillsInPlaceUntilShared) {
  // Before sharing, the capacity is maxSize (65536), not the nominal size 1024; 40000 + 25536
  // fills it exactly.
  TRStack* stack = TRCreateStack(stackVirtualMemory, 1024, 65536, 0);
  uint8_t* base = stack->base;
  EXPECT_EQ(stack->base[100], 0) << "reserved memory is zero-filled";
  EXPECT_EQ(TRSpaceRemainingInStack(stack), 65536);
  EXPECT_EQ(TRStackAllocOffset(stack, 40000, 1), 0u);
  EXPECT_EQ(TRStackAllocOffset(stack, 25536, 1), 40000u);
  EXPECT_EQ(stack->base, base);
  EXPECT_EQ(stack->size, 1024) << "size is nominal for this kind";
  EXPECT_EQ(raisedBy([&] { TRStackAllocOffset(stack, 1, 1); }).code(), errStackFull);
  TRDestroyStack(stack);
}

// Sharing keeps max(size 1024, used 500) bytes rounded up to one page and gives back the rest of
// the 65536-byte region.
TEST(TRStack, SharingGivesBackWholePagesAndStopsGrowthAtSize) {
  TRStack* stack = TRCreateStack(stackVirtualMemory, 1024, 65536, 0);
  TRStackAllocOffset(stack, 500, 1);
  std::memset(stack->base, 0x5A, 500);
  TRSetStackShared(stack);
  EXPECT_TRUE(stack->shared);
  EXPECT_EQ(stack->maxSize, static_cast<int32_t>(vm_page_size)) << "keeps the page holding size bytes";
  // Once shared, the remaining space counts from size: 1024 - 500 = 524.
  EXPECT_EQ(TRSpaceRemainingInStack(stack), 1024 - 500);
  EXPECT_EQ(stack->base[499], 0x5A);

  // After sharing, the capacity is min(size, maxSize), so 1024 bytes is the limit.
  EXPECT_EQ(TRStackAllocOffset(stack, 524, 1), 500u);  // ends at exactly 1024
  TRError error = raisedBy([&] { TRStackAllocOffset(stack, 1, 1); });
  EXPECT_EQ(error.code(), errStackFull);
  EXPECT_EQ(error.data2(), 1u);
  stack->base[1023] = 1;  // the kept page is still mapped

  // An arena that is already shared returns at once.
  TRSetStackShared(stack);  // a second call changes nothing
  EXPECT_EQ(stack->maxSize, static_cast<int32_t>(vm_page_size));
  TRDestroyStack(stack);

  // More used than size before sharing: what is used is kept, and the space
  // remaining goes negative.
  TRStack* full = TRCreateStack(stackVirtualMemory, 1024, 65536, 0);
  // used = page + 10 is more than size, so the kept bytes round up to two pages.
  int32_t big = static_cast<int32_t>(vm_page_size) + 10;
  TRStackAllocOffset(full, big, 1);
  full->base[big - 1] = 3;
  TRSetStackShared(full);
  EXPECT_EQ(full->maxSize, static_cast<int32_t>(2 * vm_page_size));
  EXPECT_EQ(full->base[big - 1], 3);
  EXPECT_EQ(TRSpaceRemainingInStack(full), 1024 - big);
  TRDestroyStack(full);
}

TEST(TRStack, FailedReservationRaises) {
  // maxSize 0 is refused before any reservation, and data1 carries that 0.
  TRError error = raisedBy([] { TRCreateStack(stackVirtualMemory, 16, 0, 0); });
  EXPECT_EQ(error.code(), errStackVMAllocate);
  EXPECT_EQ(error.data1(), 0u);
  EXPECT_EQ(error.data2(), 0u);
}

TEST(TRStack, ResetCutsBackAndLogsAnInvalidTarget) {
  TRStack* stack = TRCreateStack(stackHeap, 64, 0, 0);
  TRStackAllocOffset(stack, 20, 1);

  testing::internal::CaptureStderr();
  // A non-null pointer makes the offset, 99, ignored.
  TRResetStack(stack, stack->base + 8, 99);  // the pointer wins over the offset
  EXPECT_EQ(used(stack), 8);
  TRResetStack(stack, nullptr, 0);
  EXPECT_EQ(used(stack), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  // Top is 0 after the reset, so 30 is above it but within the capacity of 64.
  TRResetStack(stack, nullptr, 30);  // above top but inside the block: logged and carried out
  EXPECT_EQ(used(stack), 30);
  // 1000 is past capacity 64, and the address below base is refused too: each one logs a line.
  TRResetStack(stack, nullptr, 1000);  // past the block: logged only
  EXPECT_EQ(used(stack), 30);
  TRResetStack(stack, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(stack->base) - 1), 0);
  EXPECT_EQ(used(stack), 30);
  const std::string line = "Assertion failed: TRResetStack: invalid state to reset to\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
  TRDestroyStack(stack);
}

TEST(TRStack, BadKindIsLoggedAndGetsNoMemory) {
  testing::internal::CaptureStderr();
  // Kind 1 is unknown: TRCreateStack logs it and passes null memory on, and
  // TRCreateStackFromMemory logs it again and sets no pointers.
  TRStack* stack = TRCreateStack(1, 64, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TRCreateStack: bad stack type 1\nTRCreateStackFromMemory: bad stack type 1\n");
  EXPECT_EQ(stack->base, nullptr);
  // With no base and a kind other than heap, the arena counts as having no memory.
  EXPECT_EQ(raisedBy([&] { TRStackAllocOffset(stack, 4, 1); }).code(), errStackFull);
  testing::internal::CaptureStderr();
  // ownsMemory is true, so destruction reaches the switch, whose default case logs under the
  // TRCreateStack name.
  TRDestroyStack(stack);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "TRCreateStack: bad stack type 1\n");
}

TEST(TRStack, RequestsPastThirtyTwoBitOffsetsAreRefused) {
  TRStack* stack = TRCreateStack(stackHeap, 16, 0, 0);
  TRStackAllocOffset(stack, 8, 1);
  // 8 + INT32_MAX passes the 32-bit offset limit, and a negative count is refused; neither changes
  // top or size.
  EXPECT_EQ(raisedBy([&] { TRStackAllocOffset(stack, INT32_MAX, 1); }).code(), errStackFull);
  EXPECT_EQ(raisedBy([&] { TRStackAllocOffset(stack, -1, 1); }).code(), errStackFull);
  EXPECT_EQ(used(stack), 8);
  EXPECT_EQ(stack->size, 16);
  TRDestroyStack(stack);
}

}  // namespace
