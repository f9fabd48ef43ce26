// SPDX-License-Identifier: MIT
// A set of zero-terminated strings, hashed and compared by contents. The
// set stores the caller's pointers and never frees them.
#pragma once

#include <cstddef>

struct TRPrototype;
/// The prototype for zero-terminated strings.
extern const TRPrototype TRStrPrototype;

struct TRHashTable;

TRHashTable* TRCreateHashTable(const TRPrototype& prototype, unsigned capacity, const void* info);
/// The stored element equal to string, or null.
const char* TRHashGet(const TRHashTable* table, const char* string);
/// Adds string unless an equal one is stored; returns the stored element.
const char* TRHashInsert(TRHashTable* table, const char* string);
/// The hash of string's contents; the two calls that take it spare a caller
/// who looks a string up and then adds it hashing it twice.
std::size_t TRHashOfString(const char* string);
const char* TRHashGet(const TRHashTable* table, const char* string, std::size_t hash);
const char* TRHashInsert(TRHashTable* table, const char* string, std::size_t hash);
/// Removes the element equal to string; returns it, or null.
const char* TRHashRemove(TRHashTable* table, const char* string);
/// Moves every stored pointer by distance bytes, for strings that were all
/// moved together to new memory (a grown arena); no string is hashed again.
void TRHashRelocate(TRHashTable* table, std::ptrdiff_t distance);
void TREmptyHashTable(TRHashTable* table);
void TRFreeHashTable(TRHashTable* table);
