// SPDX-License-Identifier: MIT
// TRStringTable: each distinct zero-terminated string stored once, back to
// back in a stack arena, and named by its byte offset.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/tp_text.h"
#include "storage/tr_stack.h"
#include "storage/tr_string_index.h"

struct TRStringTable {
  TRStack* stack;
  TRStringIndex* index;  // the uniquing index; absent until needed
};

/// The offset that means "no string".
inline constexpr uint32_t TRNoStringOffset = 0xFFFFFFFFu;

TRStringTable* TRCreateStringTable(int32_t type, int32_t size, int32_t maxSize, uintptr_t clientData);
TRStringTable* TRCreateStringTableFromMemory(void* memory, int32_t bytesUsed, int32_t size, int32_t maxSize,
                                             uintptr_t clientData, int32_t type, bool ownsMemory);
/// The stored copy of string (inserted when new), or null for a null
/// string; offset, when given, receives its offset or TRNoStringOffset.
const char* TRStringTableInsert(TRStringTable* table, const char* string, uint32_t* offset);
/// As TRStringTableInsert for the C string of a text's characters (raising
/// as that conversion does), made in one buffer that the next text uses
/// again rather than in memory of its own.
const char* TRStringTableInsertText(TRStringTable* table, TPTextView text, uint32_t* offset);
/// As TRStringTableInsert for the first length bytes of characters.
const char* TRStringTableInsertWithLength(TRStringTable* table, const char* characters, int32_t length,
                                          uint32_t* offset);
void TRResetStringTable(TRStringTable* table, const char* pointer, uint32_t offset);
void TRGetStringTableInfo(const TRStringTable* table, void** base, int32_t* bytesUsed, int32_t* size, int32_t* maxSize,
                          uintptr_t* clientData, int32_t* type);
uint32_t TRStringTableOffsetFromPtr(const TRStringTable* table, const char* pointer);
const char* TRStringTablePtrFromOffset(const TRStringTable* table, uint32_t offset);
void TRSetStrTableShared(TRStringTable* table);
void TRDestroyStringTable(TRStringTable* table);
