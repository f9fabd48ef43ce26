// SPDX-License-Identifier: MIT
#include "storage/tr_string_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

// Random insertions, lookups and removals against a plain map: removals
// shift members of a probe run back, growth places every member again from
// its stored hash, and neither may lose one or find one that is gone.
TEST(TRStringIndex, AgreesWithAMapUnderInsertionsAndRemovals) {
  TRStringIndex* index = TRCreateStringIndex();
  std::string arena;  // moves as it grows: the index holds offsets
  std::map<std::string, uint32_t> reference;
  std::mt19937 random(7);
  for (int step = 0; step < 40000; ++step) {
    std::string name = "s";
    name += std::to_string(random() % 5000);  // appended: g++ 12 at -O3 misreads "s" + string
    std::size_t hash = TRStringIndexHash(name);
    std::optional<uint32_t> found = TRStringIndexFind(index, arena.data(), name.c_str(), hash);
    auto known = reference.find(name);
    ASSERT_EQ(found.has_value(), known != reference.end()) << name;
    if (found) {
      ASSERT_EQ(*found, known->second);
      ASSERT_STREQ(arena.data() + *found, name.c_str());
    }
    if (random() % 3 == 0) {
      if (found) {
        TRStringIndexRemove(index, arena.data(), *found);
        reference.erase(known);
      }
    } else if (!found) {
      auto offset = static_cast<uint32_t>(arena.size());
      arena.append(name).push_back('\0');
      TRStringIndexAdd(index, offset, hash);
      reference[name] = offset;
    }
  }
  for (const auto& [name, offset] : reference) {
    EXPECT_EQ(TRStringIndexFind(index, arena.data(), name.c_str(), TRStringIndexHash(name)), offset) << name;
  }
  TRFreeStringIndex(index);
}

// Only the filed copy of a string leaves the index: removing an equal copy
// elsewhere in the arena leaves the filed one findable.
TEST(TRStringIndex, RemovingAnUnfiledCopyKeepsTheFiledOne) {
  const char arena[] = "Mail\0Mail\0";
  TRStringIndex* index = TRCreateStringIndex();
  EXPECT_FALSE(TRStringIndexFind(index, arena, "Mail", TRStringIndexHash("Mail")));
  TRStringIndexAdd(index, 0, TRStringIndexHash("Mail"));
  TRStringIndexRemove(index, arena, 5);
  EXPECT_EQ(TRStringIndexFind(index, arena, "Mail", TRStringIndexHash("Mail")), 0u);
  EXPECT_FALSE(TRStringIndexFind(index, arena, "", TRStringIndexHash("")));
  TRStringIndexRemove(index, arena, 0);
  EXPECT_FALSE(TRStringIndexFind(index, arena, "Mail", TRStringIndexHash("Mail")));
  TRFreeStringIndex(index);
}

}  // namespace
