// SPDX-License-Identifier: MIT
#include "platform/tr_hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>

namespace {

// Random insertions, lookups and removals against a plain set: removals
// shift members of a probe run back, growth moves every member, and neither
// may lose one or find one that is gone.
TEST(TRHashTable, AgreesWithASetUnderInsertionsAndRemovals) {
  for (unsigned capacity : {0u, 5u, 1000u}) {
    TRHashTable* table = TRCreateHashTable(TRStrPrototype, capacity, nullptr);
    std::deque<std::string> storage;  // the table keeps our pointers
    std::set<std::string> reference;
    std::mt19937 random(capacity + 7);
    for (int step = 0; step < 20000; ++step) {
      std::string name = "s";
      name += std::to_string(random() % 3000);
      switch (random() % 3) {
        case 0: {
          storage.push_back(name);
          const char* stored = TRHashInsert(table, storage.back().c_str());
          ASSERT_STREQ(stored, name.c_str());
          // A string already there keeps its first pointer.
          if (reference.insert(name).second) {
            ASSERT_EQ(stored, storage.back().c_str());
          }
          break;
        }
        case 1: {
          const char* removed = TRHashRemove(table, name.c_str());
          ASSERT_EQ(removed != nullptr, reference.erase(name) == 1) << name;
          if (removed) {
            ASSERT_STREQ(removed, name.c_str());
          }
          break;
        }
        default: {
          const char* found = TRHashGet(table, name.c_str());
          ASSERT_EQ(found != nullptr, reference.count(name) == 1) << name;
          if (found) {
            ASSERT_STREQ(found, name.c_str());
          }
        }
      }
    }
    for (const std::string& name : reference) EXPECT_NE(TRHashGet(table, name.c_str()), nullptr) << name;
    TREmptyHashTable(table);
    for (const std::string& name : reference) EXPECT_EQ(TRHashGet(table, name.c_str()), nullptr) << name;
    EXPECT_EQ(TRHashRemove(table, "s1"), nullptr);
    TRFreeHashTable(table);
  }
}

TEST(TRHashTable, ComparesContentsNotPointers) {
  TRHashTable* table = TRCreateHashTable(TRStrPrototype, 0, nullptr);
  char first[] = "Mail";
  char second[] = "Mail";
  EXPECT_EQ(TRHashGet(table, first), nullptr);
  EXPECT_EQ(TRHashInsert(table, first), first);
  EXPECT_EQ(TRHashInsert(table, second), first);
  EXPECT_EQ(TRHashGet(table, second), first);
  EXPECT_EQ(TRHashGet(table, ""), nullptr);
  EXPECT_EQ(TRHashRemove(table, second), first);
  EXPECT_EQ(TRHashGet(table, first), nullptr);
  TRFreeHashTable(table);
}

}  // namespace
