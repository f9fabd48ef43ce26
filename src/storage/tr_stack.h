// SPDX-License-Identifier: MIT
// TRStack: a contiguous block of bytes that is only appended to or cut back,
// addressed by offsets from its start so that data stay meaningful when the
// block moves.
#pragma once

#include <cstdint>

/// Memory kinds.
enum : int32_t {
  stackHeap = 0,           // heap block that doubles as needed and may move
  stackPageAligned = 2,    // page-aligned heap block of fixed size
  stackVirtualMemory = 3,  // reserved region, filled in place, never moves
};

/// Error codes raised through _TRRaiseError.
enum : int {
  errStackFull = 10000017,
  errStringTableFull = 10000018,
  errStackVMAllocate = 10000019,
  errStackVMDeallocate = 10000020,
};

struct TRStack {
  int32_t type;
  bool ownsMemory;
  uint8_t* base;
  bool shared;
  uint8_t* top;
  int32_t size;
  int32_t maxSize;
  uintptr_t clientData;
};

TRStack* TRCreateStack(int32_t type, int32_t size, int32_t maxSize, uintptr_t clientData);
TRStack* TRCreateStackFromMemory(void* memory, int32_t bytesUsed, int32_t size, int32_t maxSize, uintptr_t clientData,
                                 int32_t type, bool ownsMemory);
uint32_t TRStackAllocOffset(TRStack* stack, int32_t byteCount, int32_t alignment);
void* TRStackAllocPtr(TRStack* stack, int32_t byteCount, int32_t alignment);
uint32_t TRStackOffsetFromPtr(const TRStack* stack, const void* pointer);
void* TRStackPtrFromOffset(const TRStack* stack, uint32_t offset);
void TRResetStack(TRStack* stack, void* pointer, uint32_t offset);
/// Each out-parameter may be null.
void TRGetStackInfo(const TRStack* stack, void** base, int32_t* bytesUsed, int32_t* size, int32_t* maxSize,
                    uintptr_t* clientData, int32_t* type);
int32_t TRSpaceRemainingInStack(const TRStack* stack);
void TRSetStackShared(TRStack* stack);
void TRDestroyStack(TRStack* stack);
