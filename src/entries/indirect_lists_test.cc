// SPDX-License-Identifier: MIT
#include "entries/indirect_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "entries/service_entry.h"

namespace {

using Words = std::vector<uint32_t>;

// Both modules keep global state, and getHeads reads the service entries, so each test starts and
// ends with both reset.
class IndirectLists : public testing::Test {
 protected:
  void SetUp() override {
    resetIndirectLists();
    resetServiceEntries();
  }
  void TearDown() override {
    resetIndirectLists();
    resetServiceEntries();
  }

  // Stores a copy of values (with room for the terminator).
  static int32_t store(Words values, bool sort = false) {
    // The store call writes its 0 terminator into values[count], so this placeholder gives it
    // room; the vector is a copy, so the caller's list stays as it was.
    values.push_back(0xDEADBEEF);  // the terminator's place, overwritten
    return addToIndirectStringList(values.data(), static_cast<int32_t>(values.size()) - 1, sort);
  }

  // Copies the first islLength words; an empty result means no area, as an empty
  // ReferenceArea::words does.
  static Words area() {
    if (!indirectStrings) return {};
    return Words(indirectStrings, indirectStrings + islLength);
  }
};

// The plain algorithms the index must agree with: a scan of every start
// position, and the exchange sort with signed comparison.
struct ReferenceArea {
  Words words;  // empty: no area

  // For each position, swaps in any later value that is smaller as int32_t, so 0x80000000 sorts
  // before 1; both loops stop at the first 0 word.
  static void exchangeSort(uint32_t* values) {
    for (int i = 0; values[i] != 0; ++i) {
      for (int j = i + 1; values[j] != 0; ++j) {
        if (static_cast<int32_t>(values[j]) < static_cast<int32_t>(values[i])) std::swap(values[i], values[j]);
      }
    }
  }

  // An empty list gives 0 and creates no area. A new area starts with one 0 word, so no list is at
  // index 0. The first start p whose run, terminator included, matches wins. For example, with
  // words {0, 10, 20, 0}, storing {20} gives n = 2 and finds a match at p = 2.
  int32_t store(Words values, bool sort) {
    if (values.empty()) return 0;
    values.push_back(0);
    if (sort) exchangeSort(values.data());
    if (words.empty()) words = {0};
    const int32_t n = static_cast<int32_t>(values.size());
    // The bound words.size() - n keeps the compared run inside words.
    for (int32_t p = 1; p <= static_cast<int32_t>(words.size()) - n; ++p) {
      if (std::equal(values.begin(), values.end(), words.begin() + p)) return p;
    }
    int32_t position = static_cast<int32_t>(words.size());
    words.insert(words.end(), values.begin(), values.end());
    return position;
  }
};

// Word 0 is reserved, so the first list lands at 1. {a} gets 4 because a is followed by b there,
// not by 0. Sorted, {b, a} becomes a, b and matches index 1.
TEST_F(IndirectLists, SharesEqualListsAndTails) {
  const uint32_t a = 10, b = 20;
  EXPECT_EQ(store({a, b}), 1);
  EXPECT_EQ(area(), (Words{0, a, b, 0}));
  EXPECT_EQ(islLength, 4);
  EXPECT_EQ(islSize, 8);
  EXPECT_EQ(store({a, b}), 1);
  EXPECT_EQ(store({b}), 2) << "the tail of the first list";
  EXPECT_EQ(islLength, 4);
  EXPECT_EQ(store({a}), 4) << "a run a, 0 does not exist yet";
  EXPECT_EQ(area(), (Words{0, a, b, 0, a, 0}));
  EXPECT_EQ(store({b, a}, true), 1) << "sorted first, then shared";
  EXPECT_EQ(store({b, a}), 6) << "unsorted, it is a list of its own";
}

// Three values plus the terminator make islLength 1 + 3 + 1 = 5; values[4] lies past the
// terminator and is not touched.
TEST_F(IndirectLists, WritesTheTerminatorAndSortsTheCallersBuffer) {
  uint32_t values[5] = {30, 10, 20, 99, 99};
  EXPECT_EQ(addToIndirectStringList(values, 3, true), 1);
  EXPECT_EQ(Words(values, values + 5), (Words{10, 20, 30, 0, 99}));

  uint32_t untouched[2] = {7, 7};
  EXPECT_EQ(addToIndirectStringList(untouched, 0, false), 0);
  EXPECT_EQ(addToIndirectStringList(nullptr, 3, false), 0);
  EXPECT_EQ(untouched[0], 7u);
  EXPECT_EQ(islLength, 5);
}

TEST_F(IndirectLists, CountZeroCreatesNoArea) {
  EXPECT_EQ(store({}), 0);
  EXPECT_EQ(indirectStrings, nullptr);
  EXPECT_EQ(islLength, 0);
}

// Each store returns expected.size() before the append. Capacity doubles until the list fits: 10
// words need 16, and 116 words need 128, by way of 64.
TEST_F(IndirectLists, AreaDoublesAsItGrows) {
  struct Step {
    Words list;
    int32_t lengthAfter;
    int32_t sizeAfter;
  };
  const Step steps[] = {
      {{1, 2, 3}, 5, 8},
      {{4, 5}, 8, 8},
      {{6}, 10, 16},
      {{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, 30, 32},
      {{26, 27, 28, 29, 30, 31, 32, 33, 34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44, 45, 46, 47,
        48, 49, 50, 51, 52, 53, 54, 55, 56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66, 67, 68, 69,
        70, 71, 72, 73, 74, 75, 76, 77, 78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88, 89, 90, 91,
        92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
       116,
       128},
  };
  Words expected{0};
  for (const Step& step : steps) {
    EXPECT_EQ(store(step.list), static_cast<int32_t>(expected.size()));
    expected.insert(expected.end(), step.list.begin(), step.list.end());
    expected.push_back(0);
    EXPECT_EQ(islLength, step.lengthAfter);
    EXPECT_EQ(islSize, step.sizeAfter);
  }
  EXPECT_EQ(area(), expected);
}

// As int32_t, 0x80000000 is the most negative value and 0xFFFFFFFF is -1, so both come before 1.
TEST_F(IndirectLists, SortIsAscendingAsSignedNumbers) {
  struct Case {
    Words in;
    Words out;
  };
  const Case cases[] = {
      {{3, 1, 2, 0}, {1, 2, 3, 0}},
      {{5, 5, 1, 0}, {1, 5, 5, 0}},
      {{0x80000000u, 1, 0xFFFFFFFFu, 0}, {0x80000000u, 0xFFFFFFFFu, 1, 0}},
      {{4, 3, 0, 2, 1, 0}, {3, 4, 0, 2, 1, 0}},  // stops at the first 0
      {{0}, {0}},
  };
  for (const Case& c : cases) {
    Words values = c.in;
    sortList(values.data());
    EXPECT_EQ(values, c.out);
  }
}

// Lists with 0 words inside, lists that repeat or extend earlier ones, and
// take-backs: the index must find exactly what the plain scan finds.
TEST_F(IndirectLists, AgreesWithThePlainScanOnRandomLists) {
  // A fixed seed makes a failure repeat; the round and list numbers in the messages locate it.
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    resetIndirectLists();
    ReferenceArea reference;
    // The small alphabet, 2 to 6 values including 0, makes equal lists, shared tails and inner 0
    // words common. A length of 0 from random() % 7 exercises the empty case.
    const uint32_t alphabet = 2 + round % 5;
    for (int i = 0; i < 400; ++i) {
      Words values(random() % 7);
      for (uint32_t& v : values) {
        v = random() % alphabet;
        if (random() % 16 == 0) v = 0x80000000u + random() % 2;  // negative as signed
      }
      bool sort = random() % 2 == 0;
      if (random() % 50 == 0) {
        // Take back the end of the area, as a dropped entry does.
        int32_t length = reference.words.empty() ? 0 : static_cast<int32_t>(random() % reference.words.size());
        // Only cut at a list end: where a 0 word closes what stays.
        while (length > 1 && reference.words[static_cast<std::size_t>(length) - 1] != 0) --length;
        // A length of 1 would keep only the reserved word, so both sides drop the whole area
        // instead.
        if (length <= 1) length = 0;
        truncateIndirectStrings(length);
        reference.words.resize(static_cast<std::size_t>(length));
      }
      // Checking both the returned index and the whole area after every store shows where the two
      // first part.
      ASSERT_EQ(store(values, sort), reference.store(values, sort)) << "round " << round << " list " << i;
      ASSERT_EQ(area(), reference.words) << "round " << round << " list " << i;
    }
  }
}

// After the cut the area is {0, 3, 0}. {5} was the tail of {4, 5}, but that run is gone, so {5} is
// appended at 3.
TEST_F(IndirectLists, TakingBackTheOnlyListsFreesTheArea) {
  store({1, 2});
  truncateIndirectStrings(0);
  EXPECT_EQ(indirectStrings, nullptr);
  EXPECT_EQ(islLength, 0);
  EXPECT_EQ(store({3}), 1) << "a fresh area";
  store({4, 5});
  truncateIndirectStrings(3);
  EXPECT_EQ(area(), (Words{0, 3, 0}));
  EXPECT_EQ(store({5}), 3) << "the taken-back list is no longer found";
}

// Entries whose send types are equal, and whose return types are 0, fall in one group, and only a
// group's first entry is a head. With send types 5, 5, 7, entries 1 and 3 are heads. In the second
// case {1} already exists as the tail of {9, 1}, yet the heads list is still appended.
TEST_F(IndirectLists, HeadsListIsStoredLast) {
  struct Case {
    const char* name;
    std::vector<uint16_t> sendTypesOfEntries;  // entries with equal send types share a group
    Words before;                              // lists stored first
    int32_t heads;
    Words tail;
  };
  const Case cases[] = {
      {"heads 1, 3", {5, 5, 7}, {}, 2, {1, 3, 0}},
      {"never shared with an earlier list", {5}, {9, 1}, 1, {0, 9, 1, 0, 1, 0}},
      {"all heads", {1, 2, 3}, {}, 3, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    resetIndirectLists();
    resetServiceEntries();
    if (!c.before.empty()) store(c.before);
    for (uint16_t send : c.sendTypesOfEntries) {
      TRRMEntry entry{};
      entry.sendTypes = send;
      addTRRMEntry(&entry);
    }
    EXPECT_EQ(getHeads(), c.heads) << c.name;
    Words all = area();
    ASSERT_GE(all.size(), c.tail.size()) << c.name;
    EXPECT_EQ(Words(all.end() - static_cast<std::ptrdiff_t>(c.tail.size()), all.end()), c.tail) << c.name;
  }
}

// With no entries, no heads list is stored and no area is created.
TEST_F(IndirectLists, NoEntriesNoHeads) {
  EXPECT_EQ(getHeads(), 0);
  EXPECT_EQ(indirectStrings, nullptr);
}

}  // namespace
