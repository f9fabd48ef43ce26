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
// rather than read past. Of equal strings the first is the one found.
void indexStrings(TRStringTable* table, const char* start, const char* end) {
  for (const char* position = start; position < end;) {
    std::size_t room = static_cast<std::size_t>(end - position);
    std::size_t length = ::strnlen(position, room);
    if (length == room) break;
    std::size_t hash = TRStringIndexHash({position, length});
    if (!TRStringIndexFind(table->index, stackBase(table), position, hash)) {
      TRStringIndexAdd(table->index, static_cast<uint32_t>(position - stackBase(table)), hash);
    }
    position += length + 1;
  }
}

void ensureIndex(TRStringTable* table) {
  if (table->index) return;
  table->index = TRCreateStringIndex();
  if (table->stack->base) indexStrings(table, stackBase(table), stackTop(table));
}

// Takes room for length + 1 bytes; the arena may move, which the index,
// holding offsets, does not notice.
char* allocateString(TRStringTable* table, int32_t length) {
  try {
    return static_cast<char*>(TRStackAllocPtr(table->stack, length + 1, 1));
  } catch (const TRError& error) {
    if (error.code() == errStackFull) {
      _TRRaiseError(errStringTableFull, reinterpret_cast<uintptr_t>(table), static_cast<uintptr_t>(length));
    }
    throw;
  }
}

// The stored copy of the zero-terminated string of length bytes.
const char* insertTerminated(TRStringTable* table, const char* string, std::size_t length, uint32_t* offset) {
  ensureIndex(table);
  const std::size_t hash = TRStringIndexHash({string, length});
  const char* result = nullptr;
  if (std::optional<uint32_t> found = TRStringIndexFind(table->index, stackBase(table), string, hash)) {
    result = stackBase(table) + *found;
  } else {
    if (length >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      _TRRaiseError(errStringTableFull, reinterpret_cast<uintptr_t>(table), static_cast<uintptr_t>(length));
    }
    char* block = allocateString(table, static_cast<int32_t>(length));
    std::memcpy(block, string, length + 1);
    TRStringIndexAdd(table->index, static_cast<uint32_t>(block - stackBase(table)), hash);
    result = block;
  }
  if (offset) *offset = static_cast<uint32_t>(result - stackBase(table));
  return result;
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
  table->index = TRCreateStringIndex();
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
  table->index = nullptr;  // built on the first insertion
  return table;
}

const char* TRStringTableInsert(TRStringTable* table, const char* string, uint32_t* offset) {
  if (!string) {
    if (offset) *offset = TRNoStringOffset;
    return nullptr;
  }
  return insertTerminated(table, string, std::strlen(string), offset);
}

const char* TRStringTableInsertText(TRStringTable* table, TPTextView text, uint32_t* offset) {
  // Used again by every call; what is returned points into the table.
  static std::string buffer;
  const char* string = text.cStringInto(buffer);
  // A NUL character ends the C string early.
  return insertTerminated(table, string, ::strnlen(string, buffer.size()), offset);
}

const char* TRStringTableInsertWithLength(TRStringTable* table, const char* characters, int32_t length,
                                          uint32_t* offset) {
  if (!characters) return TRStringTableInsert(table, nullptr, offset);
  std::size_t count = length > 0 ? ::strnlen(characters, static_cast<std::size_t>(length)) : 0;
  // Used again by every call; what is returned points into the table.
  static std::string buffer;
  buffer.assign(characters, count);
  return insertTerminated(table, buffer.c_str(), count, offset);
}

void TRResetStringTable(TRStringTable* table, const char* pointer, uint32_t offset) {
  uintptr_t base = reinterpret_cast<uintptr_t>(stackBase(table));
  uintptr_t target = pointer ? reinterpret_cast<uintptr_t>(pointer) : base + offset;
  uintptr_t top = reinterpret_cast<uintptr_t>(stackTop(table));
  bool valid = base <= target && target <= top;
  if (!valid) logAssertion("TRResetStringTable: invalid state to reset to");
  if (table->index && valid) {
    const char* start = stackBase(table) + (target - base);
    for (const char* position = start; position < stackTop(table);) {
      std::size_t room = static_cast<std::size_t>(stackTop(table) - position);
      std::size_t length = ::strnlen(position, room);
      if (length == room) break;
      // Only this copy's own index entry goes: an equal string below the
      // target (possible in memory a caller supplied) stays findable.
      TRStringIndexRemove(table->index, stackBase(table), static_cast<uint32_t>(position - stackBase(table)));
      position += length + 1;
    }
  }
  TRResetStack(table->stack, reinterpret_cast<void*>(target), 0);
}

void TRGetStringTableInfo(const TRStringTable* table, void** base, int32_t* bytesUsed, int32_t* size, int32_t* maxSize,
                          uintptr_t* clientData, int32_t* type) {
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
  if (table->index) TRFreeStringIndex(table->index);
  TRDestroyStack(table->stack);
  std::free(table);
}
