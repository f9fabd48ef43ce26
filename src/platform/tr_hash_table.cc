#include "platform/tr_hash_table.h"

#include <string_view>
#include <unordered_set>

struct TRPrototype {};
const TRPrototype TRStrPrototype{};

struct TRHashTable {
  // string_view hashes and compares the contents; the bytes are the caller's.
  std::unordered_set<std::string_view> elements;
};

TRHashTable* TRCreateHashTable(const TRPrototype& /*prototype*/, unsigned capacity, const void* /*info*/) {
  auto* table = new TRHashTable;
  table->elements.reserve(capacity);
  return table;
}

const char* TRHashGet(const TRHashTable* table, const char* string) {
  auto found = table->elements.find(string);
  return found == table->elements.end() ? nullptr : found->data();
}

const char* TRHashInsert(TRHashTable* table, const char* string) { return table->elements.insert(string).first->data(); }

const char* TRHashRemove(TRHashTable* table, const char* string) {
  auto found = table->elements.find(string);
  if (found == table->elements.end()) return nullptr;
  const char* stored = found->data();
  table->elements.erase(found);
  return stored;
}

void TREmptyHashTable(TRHashTable* table) { table->elements.clear(); }

void TRFreeHashTable(TRHashTable* table) { delete table; }
