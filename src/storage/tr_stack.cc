// SPDX-License-Identifier: MIT
#include "storage/tr_stack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/tp_format.h"
#include "platform/tr_error.h"
#include "platform/tr_vm.h"
#include "storage/assertion_log.h"

namespace {

constexpr int32_t defaultStackSize = 256;
constexpr int64_t largestOffset = std::numeric_limits<int32_t>::max();

bool isKnownType(int32_t type) { return type == stackHeap || type == stackPageAligned || type == stackVirtualMemory; }

int64_t usedBytes(const TRStack* stack) { return stack->top - stack->base; }

// The bytes the arena may hand out without moving: what an allocation and a
// reset may reach.
int64_t capacity(const TRStack* stack) {
  if (stack->type == stackVirtualMemory) {
    // The reserved region bounds the arena even if a creator gave a nominal
    // size above it.
    return stack->shared ? std::min(stack->size, stack->maxSize) : stack->maxSize;
  }
  return stack->size;
}

vm_size_t roundToPage(int64_t bytes) {
  vm_size_t page = vm_page_size;
  return (static_cast<vm_size_t>(bytes) + page - 1) / page * page;
}

void* allocatePageAligned(int32_t size) {
  void* memory = nullptr;
  if (::posix_memalign(&memory, vm_page_size, static_cast<std::size_t>(size)) != 0) throw std::bad_alloc();
  return memory;
}

// Makes a kind-0 arena hold at least end bytes, doubling its capacity; the
// block may move. Memory the arena does not own is left to its owner.
void growHeapStack(TRStack* stack, int64_t end) {
  int64_t newSize = std::max<int64_t>(stack->size, 1);  // doubling 0 would never end
  while (newSize < end) newSize *= 2;
  newSize = std::min(newSize, largestOffset);
  int64_t used = usedBytes(stack);
  uint8_t* block;
  if (stack->ownsMemory) {
    block = static_cast<uint8_t*>(std::realloc(stack->base, static_cast<std::size_t>(newSize)));
    if (!block) throw std::bad_alloc();
  } else {
    block = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(newSize)));
    if (!block) throw std::bad_alloc();
    if (used > 0) std::memcpy(block, stack->base, static_cast<std::size_t>(used));
    stack->ownsMemory = true;
  }
  stack->size = static_cast<int32_t>(newSize);
  stack->base = block;
  stack->top = block + used;
}

void raiseStackFull(TRStack* stack, int32_t byteCount) {
  _TRRaiseError(errStackFull, reinterpret_cast<uintptr_t>(stack), static_cast<uintptr_t>(byteCount));
}

}  // namespace

TRStack* TRCreateStack(int32_t type, int32_t size, int32_t maxSize, uintptr_t clientData) {
  if (size == 0) size = defaultStackSize;
  void* memory = nullptr;
  switch (type) {
    case stackHeap:
      memory = std::malloc(static_cast<std::size_t>(size));
      if (!memory) throw std::bad_alloc();
      break;
    case stackPageAligned:
      memory = allocatePageAligned(size);
      break;
    case stackVirtualMemory: {
      vm_address_t address = 0;
      if (maxSize <= 0 || vm_allocate(task_self_, &address, static_cast<vm_size_t>(maxSize), true) != KERN_SUCCESS) {
        _TRRaiseError(errStackVMAllocate, static_cast<uintptr_t>(maxSize), 0);
      }
      memory = reinterpret_cast<void*>(address);
      break;
    }
    default:
      TPLog("TRCreateStack: bad stack type %d", type);
      break;
  }
  return TRCreateStackFromMemory(memory, 0, size, maxSize, clientData, type, true);
}

TRStack* TRCreateStackFromMemory(void* memory, int32_t bytesUsed, int32_t size, int32_t maxSize, uintptr_t clientData,
                                 int32_t type, bool ownsMemory) {
  TRStack* stack = static_cast<TRStack*>(std::calloc(1, sizeof(TRStack)));
  if (!stack) throw std::bad_alloc();
  stack->type = type;
  stack->ownsMemory = ownsMemory;
  stack->shared = false;
  if (isKnownType(type)) {
    stack->base = static_cast<uint8_t*>(memory);
    stack->top = stack->base + bytesUsed;
  } else {
    TPLog("TRCreateStackFromMemory: bad stack type %d", type);
  }
  stack->size = size;
  stack->maxSize = maxSize;
  stack->clientData = clientData;
  return stack;
}

uint32_t TRStackAllocOffset(TRStack* stack, int32_t byteCount, int32_t alignment) {
  // An arena without memory, or a negative count, would put top outside any
  // block: refuse it like a request that does not fit.
  bool hasMemory = stack->base || (stack->type == stackHeap && stack->top == nullptr);
  if (!isKnownType(stack->type) || !hasMemory || byteCount < 0) raiseStackFull(stack, byteCount);
  if (alignment < 1) alignment = 1;
  int64_t used = usedBytes(stack);
  int64_t offset = used + alignment - 1;
  offset -= offset % alignment;
  int64_t end = offset + byteCount;
  if (end > largestOffset) raiseStackFull(stack, byteCount);  // offsets are 32-bit

  if (end > capacity(stack)) {
    if (stack->type != stackHeap) raiseStackFull(stack, byteCount);
    growHeapStack(stack, end);
  }
  stack->top = stack->base + end;
  return static_cast<uint32_t>(offset);
}

void* TRStackAllocPtr(TRStack* stack, int32_t byteCount, int32_t alignment) {
  uint32_t offset = TRStackAllocOffset(stack, byteCount, alignment);
  return stack->base + offset;  // after any move
}

uint32_t TRStackOffsetFromPtr(const TRStack* stack, const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(stack->base));
}

void* TRStackPtrFromOffset(const TRStack* stack, uint32_t offset) { return stack->base + offset; }

void TRResetStack(TRStack* stack, void* pointer, uint32_t offset) {
  uintptr_t base = reinterpret_cast<uintptr_t>(stack->base);
  uintptr_t target = pointer ? reinterpret_cast<uintptr_t>(pointer) : base + offset;
  if (target < base || target > reinterpret_cast<uintptr_t>(stack->top)) {
    logAssertion("TRResetStack: invalid state to reset to");
    // A target past the memory would let later allocations write outside
    // it: such a reset is only logged.
    if (!stack->base || target < base || target - base > static_cast<uint64_t>(std::max<int64_t>(capacity(stack), 0))) {
      return;
    }
  }
  stack->top = stack->base + (target - base);
}

void TRGetStackInfo(const TRStack* stack, void** base, int32_t* bytesUsed, int32_t* size, int32_t* maxSize,
                    uintptr_t* clientData, int32_t* type) {
  if (base) *base = stack->base;
  if (bytesUsed) *bytesUsed = static_cast<int32_t>(usedBytes(stack));
  if (size) *size = stack->size;
  if (maxSize) *maxSize = stack->maxSize;
  if (clientData) *clientData = stack->clientData;
  if (type) *type = stack->type;
}

int32_t TRSpaceRemainingInStack(const TRStack* stack) {
  if (!stack) return 0;
  int64_t used = usedBytes(stack);
  if (stack->type == stackVirtualMemory && !stack->shared) return static_cast<int32_t>(stack->maxSize - used);
  return static_cast<int32_t>(stack->size - used);
}

void TRSetStackShared(TRStack* stack) {
  if (stack->shared) return;
  stack->shared = true;
  // Memory a caller lent the arena stays whole: it is not ours to give back.
  if (stack->type != stackVirtualMemory || !stack->base || !stack->ownsMemory) return;
  // Give back the whole pages past what the arena keeps. The region spans
  // whole pages, so the release starts at the page boundary after the kept
  // bytes: a release from an unaligned address would take kept data with it.
  int64_t keep = std::max<int64_t>(stack->size, usedBytes(stack));
  vm_size_t keptPages = roundToPage(keep);
  vm_size_t regionPages = roundToPage(stack->maxSize);
  if (regionPages <= keptPages) return;
  vm_address_t start = reinterpret_cast<vm_address_t>(stack->base) + keptPages;
  vm_size_t length = regionPages - keptPages;
  if (vm_deallocate(task_self_, start, length) != KERN_SUCCESS) {
    _TRRaiseError(errStackVMDeallocate, start, length);
  }
  stack->maxSize = static_cast<int32_t>(std::min<int64_t>(stack->maxSize, static_cast<int64_t>(keptPages)));
}

void TRDestroyStack(TRStack* stack) {
  if (!stack) return;
  if (stack->ownsMemory) {
    switch (stack->type) {
      case stackHeap:
      case stackPageAligned:
        std::free(stack->base);
        break;
      case stackVirtualMemory:
        if (stack->base && vm_deallocate(task_self_, reinterpret_cast<vm_address_t>(stack->base),
                                         static_cast<vm_size_t>(stack->maxSize)) != KERN_SUCCESS) {
          _TRRaiseError(errStackVMDeallocate, reinterpret_cast<uintptr_t>(stack->base),
                        static_cast<uintptr_t>(stack->maxSize));
        }
        break;
      default:
        TPLog("TRCreateStack: bad stack type %d", stack->type);
        break;
    }
  }
  std::free(stack);
}
