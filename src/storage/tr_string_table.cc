// SPDX-License-Identifier: MIT
#include "storage/tr_string_table.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/tp_string.h"
#include "platform/tr_error.h"
#include "storage/assertion_log.h"

namespace {

const char* stackBase(const TRStringTable* table) { return reinterpret_cast<const char*>(table->stack->base); }
const char* stackTop(const TRStringTable* table) { return reinterpret_cast<const char*>(table->stack->top); }

// Adds every string from start up to end to the index. A last string whose
// terminator does not lie before end (memory a caller supplied) is left out
// rather than read past.
void indexStrings(TRStringTable* table, const char* start, const char* end) {
  for (const char* position = start; position < end;) {
    std::size_t room = static_cast<std::size_t>(end - position);
    std::size_t length = ::strnlen(position, room);
    if (length == room) break;
    TRHashInsert(table->hashTable, position);
    position += length + 1;
  }
}

void ensureIndex(TRStringTable* table) {
  if (table->hashTable) return;
  table->hashTable = TRCreateHashTable(TRStrPrototype, 0, nullptr);
  if (table->stack->base) indexStrings(table, stackBase(table), stackTop(table));
}

// Takes room for length + 1 bytes; a heap arena that moved makes every
// pointer of the index stale, so the index follows it to the new memory.
char* allocateString(TRStringTable* table, int32_t length) {
  try {
    if (table->stack->type != stackHeap) return static_cast<char*>(TRStackAllocPtr(table->stack, length + 1, 1));
    const uint8_t* oldBase = table->stack->base;
    char* block = static_cast<char*>(TRStackAllocPtr(table->stack, length + 1, 1));
    if (table->stack->base != oldBase) {
      // The whole arena moved as one: every indexed string keeps its offset.
      TRHashRelocate(table->hashTable, static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(table->stack->base) -
                                                                   reinterpret_cast<uintptr_t>(oldBase)));
    }
    return block;
  } catch (const TRError& error) {
    if (error.code() == errStackFull) {
      _TRRaiseError(errStringTableFull, reinterpret_cast<uintptr_t>(table), static_cast<uintptr_t>(length));
    }
    throw;
  }
}

}  // namespace

TRStringTable* TRCreateStringTable(int32_t type, int32_t size, int32_t maxSize, uintptr_t clientData) {
  TRStack* stack = TRCreateStack(type, size, maxSize, clientData);
  auto* table = static_cast<TRStringTable*>(std::calloc(1, sizeof(TRStringTable)));
  if (!table) {
    TRDestroyStack(stack);
    throw std::bad_alloc();
  }
  table->stack = stack;
  table->hashTable = TRCreateHashTable(TRStrPrototype, 0, nullptr);
  return table;
}

TRStringTable* TRCreateStringTableFromMemory(void* memory, int32_t bytesUsed, int32_t size, int32_t maxSize,
                                             uintptr_t clientData, int32_t type, bool ownsMemory) {
  TRStack* stack = TRCreateStackFromMemory(memory, bytesUsed, size, maxSize, clientData, type, ownsMemory);
  auto* table = static_cast<TRStringTable*>(std::calloc(1, sizeof(TRStringTable)));
  if (!table) {
    TRDestroyStack(stack);
    throw std::bad_alloc();
  }
  table->stack = stack;
  table->hashTable = nullptr;  // built on the first insertion
  return table;
}

const char* TRStringTableInsert(TRStringTable* table, const char* string, uint32_t* offset) {
  if (!string) {
    if (offset) *offset = TRNoStringOffset;
    return nullptr;
  }
  ensureIndex(table);
  const std::size_t hash = TRHashOfString(string);
  const char* result = TRHashGet(table->hashTable, string, hash);
  if (!result) {
    std::size_t length = std::strlen(string);
    if (length >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      _TRRaiseError(errStringTableFull, reinterpret_cast<uintptr_t>(table), static_cast<uintptr_t>(length));
    }
    char* block = allocateString(table, static_cast<int32_t>(length));
    std::memcpy(block, string, length + 1);
    TRHashInsert(table->hashTable, block, hash);
    result = block;
  }
  if (offset) *offset = static_cast<uint32_t>(result - stackBase(table));
  return result;
}

const char* TRStringTableInsertText(TRStringTable* table, std::u16string_view text, uint32_t* offset) {
  static std::string buffer;
  return TRStringTableInsert(table, TPString::cStringInto(text, buffer), offset);
}

const char* TRStringTableInsertWithLength(TRStringTable* table, const char* characters, int32_t length,
                                          uint32_t* offset) {
  if (!characters) return TRStringTableInsert(table, nullptr, offset);
  std::size_t count = length > 0 ? ::strnlen(characters, static_cast<std::size_t>(length)) : 0;
  std::string string(characters, count);  // freed on every way out, errors included
  return TRStringTableInsert(table, string.c_str(), offset);
}

void TRResetStringTable(TRStringTable* table, const char* pointer, uint32_t offset) {
  uintptr_t base = reinterpret_cast<uintptr_t>(stackBase(table));
  uintptr_t target = pointer ? reinterpret_cast<uintptr_t>(pointer) : base + offset;
  uintptr_t top = reinterpret_cast<uintptr_t>(stackTop(table));
  bool valid = base <= target && target <= top;
  if (!valid) logAssertion("TRResetStringTable: invalid state to reset to");
  if (table->hashTable && valid) {
    const char* start = stackBase(table) + (target - base);
    for (const char* position = start; position < stackTop(table);) {
      std::size_t room = static_cast<std::size_t>(stackTop(table) - position);
      std::size_t length = ::strnlen(position, room);
      if (length == room) break;
      // Only this copy's own index entry goes: an equal string below the
      // target (possible in memory a caller supplied) stays findable.
      if (TRHashGet(table->hashTable, position) == position) TRHashRemove(table->hashTable, position);
      position += length + 1;
    }
  }
  TRResetStack(table->stack, reinterpret_cast<void*>(target), 0);
}

void TRGetStringTableInfo(const TRStringTable* table, void** base, int32_t* bytesUsed, int32_t* size,
                          int32_t* maxSize, uintptr_t* clientData, int32_t* type) {
  TRGetStackInfo(table->stack, base, bytesUsed, size, maxSize, clientData, type);
}

uint32_t TRStringTableOffsetFromPtr(const TRStringTable* table, const char* pointer) {
  return TRStackOffsetFromPtr(table->stack, pointer);
}

const char* TRStringTablePtrFromOffset(const TRStringTable* table, uint32_t offset) {
  return static_cast<const char*>(TRStackPtrFromOffset(table->stack, offset));
}

void TRSetStrTableShared(TRStringTable* table) { TRSetStackShared(table->stack); }

void TRDestroyStringTable(TRStringTable* table) {
  if (!table) return;
  if (table->hashTable) TRFreeHashTable(table->hashTable);
  TRDestroyStack(table->stack);
  std::free(table);
}
