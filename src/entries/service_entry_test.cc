// SPDX-License-Identifier: MIT
#include "entries/service_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "run_helper.h"

#include "string_table_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

// Test fixture that writes two files with mode 0755 into a temporary tree: bin/tool starts with an
// interpreter line and exits 0, while bin/notes is plain text. The IsOkPerKind cases use them to
// tell a runnable path from a file that only has the execute bits.
class ServiceEntries : public StringTableTest {
 protected:
  void SetUp() override {
    StringTableTest::SetUp();
    script = tree.write("bin/tool", "#!/bin/sh\nexit 0\n", 0755);
    plainText = tree.write("bin/notes", "not a program\n", 0755);
  }

  // Reads a stored list back from indirectStrings, starting at the index held in a list field and
  // stopping at the first zero word, which is left out. The caller must pass an index that has a
  // zero word somewhere after it.
  static Words listAt(uint16_t index) {
    Words words;
    for (uint32_t i = index; indirectStrings[i] != 0; ++i) words.push_back(indirectStrings[i]);
    return words;
  }

  // Fills the entry under construction as a usable message service whose
  // send types are the given names.
  static void fillMessageService(TRRMEntry* entry, const std::vector<std::string>& types) {
    // Resets the record and all six counts first, so every append below starts at word 0 of its
    // scratch buffer.
    prepareNewEntry(entry);
    entry->message = str("doIt:");
    entry->port = str("Port");
    // Each name is appended at stcount in the order given, so the offsets land in the buffer
    // unsorted.
    for (const std::string& type : types) sendTypes[stcount++] = str(type);
    // Menu items are stored as pairs of words, language then title, so this single item leaves
    // micount at 2.
    menuItems[micount++] = str("default");
    menuItems[micount++] = str("Do It");
  }

  TempTree tree;
  std::string script;
  std::string plainText;
};

TEST_F(ServiceEntries, PrepareClearsTheRecordAndCountsButNotTheBuffers) {
  TRRMEntry entry;
  // Filling the record with 0xFF makes any field that prepareNewEntry does not clear show up in
  // the comparison with a zero record.
  std::memset(&entry, 0xFF, sizeof entry);
  stcount = rtcount = micount = kecount = encodedMIcount = encodedKEcount = 3;
  sendTypes[0] = 42;
  prepareNewEntry(&entry);
  const TRRMEntry zero{};
  EXPECT_EQ(std::memcmp(&entry, &zero, sizeof entry), 0);
  EXPECT_EQ(stcount + rtcount + micount + kecount + encodedMIcount + encodedKEcount, 0);
  // Buffer words are left in place. The leftovers test below relies on this: words an earlier
  // entry wrote past the current count are still there.
  EXPECT_EQ(sendTypes[0], 42u);
}

// sendTypes and returnTypes are the inputs. isHead, next and head are the fields expected
// afterwards. next is the 1-based index of the following record with the same pair, or 0 for the
// last one, and head numbers the groups in the order they open. In "A B C", records 1 and 3 share
// (1,4), so record 1 gets next 3, record 2 opens group 1, and the case ends with two groups.
TEST_F(ServiceEntries, TypeGroupsLinkEntriesWithEqualTypeLists) {
  struct Record {
    uint16_t sendTypes, returnTypes;
    uint16_t isHead;
    int16_t next;
    uint16_t head;
  };
  struct Case {
    const char* name;
    std::vector<Record> records;  // the types to add, and the fields expected afterwards
    int32_t groups;
  };
  const Case cases[] = {
      {"first entry", {{1, 0, 1, 0, 0}}, 1},
      {"A B C", {{1, 4, 1, 3, 0}, {2, 4, 1, 0, 1}, {1, 4, 0, 0, 0}}, 2},
      {"no types form one group", {{0, 0, 1, 2, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 0, 0}}, 1},
      {"same send, other return", {{1, 4, 1, 0, 0}, {1, 5, 1, 0, 1}, {4, 1, 1, 0, 2}}, 3},
      {"chain of three", {{1, 0, 1, 3, 0}, {2, 0, 1, 0, 1}, {1, 0, 0, 4, 0}, {1, 0, 0, 0, 0}, {3, 0, 1, 0, 2}}, 3},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so group numbers and record indexes restart at 0 and
    // 1.
    resetServiceEntries();
    for (const Record& r : c.records) {
      TRRMEntry entry{};
      entry.sendTypes = r.sendTypes;
      entry.returnTypes = r.returnTypes;
      // addTRRMEntry applies none of the isOk rules, so the type fields can be set to bare numbers
      // here with no stored lists behind them.
      addTRRMEntry(&entry);
    }
    ASSERT_EQ(rmCount, static_cast<int32_t>(c.records.size())) << c.name;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(list[i].isHead, c.records[i].isHead) << c.name << " entry " << i + 1;
      EXPECT_EQ(list[i].next, c.records[i].next) << c.name << " entry " << i + 1;
      EXPECT_EQ(list[i].head, c.records[i].head) << c.name << " entry " << i + 1;
    }
    EXPECT_EQ(runningHeadCount, c.groups) << c.name;
  }
  // A null record leaves the table as it is: rmCount stays at the five records of the last case.
  addTRRMEntry(nullptr);  // ignored
  EXPECT_EQ(rmCount, 5);
}

// Thousands of groups, interleaved, with type lists that differ only in
// their high bits or are empty: every link must be what a scan of the
// earlier records gives.
TEST_F(ServiceEntries, TypeGroupsAgreeWithAScanAcrossManyGroups) {
  // A fixed seed makes any failing record the same on every run.
  std::mt19937 random(20261214);
  std::vector<std::pair<uint16_t, uint16_t>> types;
  for (int i = 0; i < 6000; ++i) {
    // About one value in three is a multiple of 1024 up to 63 << 10, so those differ only in their
    // high bits. The other values are below 3000.
    const uint16_t send = static_cast<uint16_t>(random() % 3 == 0 ? (random() % 64) << 10 : random() % 3000);
    // About a quarter of the records have no return types (0), which mixes empty and non-empty
    // return lists into the same send groups.
    const uint16_t ret = static_cast<uint16_t>(random() % 4 == 0 ? 0 : random() % 50);
    types.emplace_back(send, ret);
    TRRMEntry entry{};
    entry.sendTypes = send;
    entry.returnTypes = ret;
    addTRRMEntry(&entry);
  }
  ASSERT_EQ(rmCount, 6000);
  std::map<std::pair<uint16_t, uint16_t>, std::pair<int32_t, int32_t>> groups;  // first record, head number
  for (int32_t i = 0; i < rmCount; ++i) {
    // try_emplace inserts only on the first occurrence of a pair. groups.size() is evaluated
    // before the insert, so the head number it stores is the count of groups that opened earlier.
    auto [group, opened] = groups.try_emplace(types[static_cast<std::size_t>(i)], i,
                                              static_cast<int32_t>(groups.size()));
    ASSERT_EQ(list[i].isHead, opened ? 1 : 0) << "entry " << i + 1;
    ASSERT_EQ(list[i].head, group->second.second) << "entry " << i + 1;
    int32_t next = 0;
    // The expected next is the 1-based index of the nearest later record with the same pair, or 0
    // when there is none. This scan is quadratic, but 6000 records keep it small.
    for (int32_t j = i + 1; j < rmCount && next == 0; ++j) {
      if (types[static_cast<std::size_t>(j)] == types[static_cast<std::size_t>(i)]) next = j + 1;
    }
    // Indexes up to 6000 fit in next's int16_t.
    ASSERT_EQ(list[i].next, static_cast<int16_t>(next)) << "entry " << i + 1;
  }
  EXPECT_EQ(runningHeadCount, static_cast<int32_t>(groups.size()));
}

TEST_F(ServiceEntries, TableDoublesFromEightRecords) {
  struct Step {
    int32_t entries;
    int32_t capacity;
  };
  int32_t added = 0;
  // The capacity is expected to be 8 once there is any record, and to double when the 9th and the
  // 17th records arrive.
  for (const Step& step : {Step{1, 8}, Step{8, 8}, Step{9, 16}, Step{16, 16}, Step{17, 32}}) {
    while (added < step.entries) {
      TRRMEntry entry{};
      // Each record is stamped with its position, so the final loop can show that growing the
      // table kept every earlier record in order.
      entry.message = static_cast<uint32_t>(added);
      addTRRMEntry(&entry);
      ++added;
    }
    EXPECT_EQ(bufferCount, step.capacity) << step.entries;
  }
  for (int32_t i = 0; i < added; ++i) EXPECT_EQ(list[i].message, static_cast<uint32_t>(i)) << "kept while growing";
}

// The plain group search the lookup must agree with: the first record with
// equal type lists is the head; its next chain leads to the group's last.
TEST_F(ServiceEntries, GroupLookupAgreesWithThePlainScan) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    resetServiceEntries();
    std::vector<TRRMEntry> reference;
    int32_t referenceHeads = 0;
    // The number of distinct send values cycles through 1 to 6. With return values 0 or 1, the
    // first round can form at most two groups, and later rounds form up to twelve.
    const uint32_t kinds = 1 + round % 6;
    for (int i = 0; i < 300; ++i) {
      TRRMEntry entry{};
      entry.sendTypes = static_cast<uint16_t>(random() % kinds);
      entry.returnTypes = static_cast<uint16_t>(random() % 2);
      entry.message = static_cast<uint32_t>(i);

      // The expected record starts as a new head with no successor, then becomes a member if an
      // earlier record has equal type values.
      TRRMEntry expected = entry;
      expected.next = 0;
      expected.isHead = 1;
      for (std::size_t j = 0; j < reference.size(); ++j) {
        if (reference[j].sendTypes == expected.sendTypes && reference[j].returnTypes == expected.returnTypes) {
          // A member takes the group number of the first equal record it finds, which is the
          // group's head.
          expected.head = reference[j].head;
          std::size_t last = j;
          while (reference[last].next != 0) last = static_cast<std::size_t>(reference[last].next - 1);
          reference[last].next = static_cast<int16_t>(reference.size() + 1);
          expected.isHead = 0;
          break;
        }
      }
      // A record with no equal predecessor opens a new group numbered by how many groups opened
      // before it.
      if (expected.isHead) expected.head = static_cast<uint16_t>(referenceHeads++);
      reference.push_back(expected);

      addTRRMEntry(&entry);
      // The 48-byte record is all fields with no padding, so memcmp compares exactly the fields.
      // This also shows that addTRRMEntry writes isHead, next and head back into the caller's
      // record, not only into the table's copy.
      ASSERT_EQ(std::memcmp(&entry, &expected, sizeof entry), 0) << "the record passed in is updated too";
    }
    ASSERT_EQ(rmCount, 300);
    ASSERT_EQ(std::memcmp(list, reference.data(), 300 * sizeof(TRRMEntry)), 0) << "round " << round;
    EXPECT_EQ(runningHeadCount, referenceHeads);
  }
}

TEST_F(ServiceEntries, AddNewEntryStoresTheListsAndAppends) {
  TRRMEntry entry;
  // fillMessageService asks str for "b-type" before "a-type", so b gets the lower offset.
  fillMessageService(&entry, {"b-type", "a-type"});
  const uint32_t a = str("a-type"), b = str("b-type");
  returnTypes[rtcount++] = a;
  keyEquivalents[kecount++] = str("default");
  // A key-equivalent pair is a language name followed by the key as a plain character code word.
  keyEquivalents[kecount++] = 'D';
  EXPECT_EQ(addNewEntry(&entry, true), 1);
  ASSERT_EQ(rmCount, 1);
  EXPECT_EQ(listAt(list[0].sendTypes), (Words{b, a})) << "sorted by offset, which is entry order";
  EXPECT_EQ(listAt(list[0].returnTypes), (Words{a}));
  // The single return type equals the last word of the stored send list [b, a], so it is stored as
  // that tail, one word after the send list's start.
  EXPECT_EQ(list[0].returnTypes, list[0].sendTypes + 1) << "shared as the tail of the send types";
  EXPECT_EQ(listAt(list[0].menuItems), (Words{str("default"), str("Do It")}));
  EXPECT_EQ(listAt(list[0].keyEquivalents), (Words{str("default"), 'D'}));
  // addNewEntry writes the terminator into the scratch buffer itself, at index micount.
  EXPECT_EQ(menuItems[2], 0u) << "terminator written into the buffer";

  // Same types in another order and with a repeat: the same group.
  TRRMEntry second;
  // The stored list [b, a, a] differs from [b, a], so this entry opens its own group.
  fillMessageService(&second, {"a-type", "b-type", "a-type"});
  returnTypes[rtcount++] = a;
  EXPECT_EQ(addNewEntry(&second, true), 1);
  EXPECT_EQ(listAt(list[1].sendTypes), (Words{b, a, a})) << "repeats are the filler's to avoid";
  EXPECT_EQ(list[1].isHead, 1);
  TRRMEntry third;
  // The same two names in another order sort to the list stored for the first entry. The third
  // entry therefore reuses that index, joins the first group, and becomes the target of the first
  // entry's next.
  fillMessageService(&third, {"a-type", "b-type"});
  returnTypes[rtcount++] = a;
  EXPECT_EQ(addNewEntry(&third, true), 1);
  EXPECT_EQ(list[2].sendTypes, list[0].sendTypes);
  EXPECT_EQ(list[2].isHead, 0);
  EXPECT_EQ(list[0].next, 3);
}

// Step 4 and 6: an encoded pair list is stored only when its count differs
// from the plain one, or when the first four words of the two buffers
// differ, whatever the counts (words past them included).
TEST_F(ServiceEntries, EncodedListsAreStoredOnlyWhenTheyDiffer) {
  // Each case is run for both pair kinds, menu items and key equivalents, using the same words.
  const uint32_t lang = str("default"), title = str("Do It"), encoded = str("Do\\u0020It");
  const uint32_t lang2 = str("French"), title2 = str("Fais-le"), lang3 = str("German"), title3 = str("Tu es");
  struct Case {
    const char* name;
    Words plain;
    Words encodedWords;
    Words plainLeftovers;  // words past the count, left by an earlier entry
    Words encodedLeftovers;
    bool stored;       // the field names a list
    bool sameAsPlain;  // that list is the plain one
  };
  // "equal, leftovers differ" has equal counts and equal words, but the buffers differ at words 2
  // and 3, so the encoded field is set and points at the plain list's storage. In "no encoded
  // list" the counts differ (0 and 2), yet an empty encoded list is still not stored.
  const Case cases[] = {
      {"equal", {lang, title}, {lang, title}, {}, {}, false, false},
      {"other text", {lang, title}, {lang, encoded}, {}, {}, true, false},
      {"other count", {lang, title}, {lang, title, lang2, title2}, {}, {}, true, false},
      {"equal, leftovers differ", {lang, title}, {lang, title}, {0, 9}, {0, 7}, true, true},
      {"equal, encoded terminator slot not yet written", {lang, title}, {lang, title}, {}, {5, 0}, true, true},
      {"differ past four words only",
       {lang, title, lang2, title2, lang3, title3},
       {lang, title, lang2, title2, lang3, encoded},
       {},
       {},
       false,
       false},
      {"no encoded list, plain one present", {lang, title}, {}, {}, {}, false, false},
      {"neither", {}, {}, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    for (bool keys : {false, true}) {
      // Both the table and the indirect area are cleared, so every case starts with zeroed buffers
      // and nothing stored yet.
      resetServiceEntries();
      resetIndirectLists();
      TRRMEntry entry;
      prepareNewEntry(&entry);
      uint32_t* plain = keys ? keyEquivalents : menuItems;
      uint32_t* enc = keys ? encodedKeyEquivalents : encodedMenuItems;
      int32_t& plainCount = keys ? kecount : micount;
      int32_t& encCount = keys ? encodedKEcount : encodedMIcount;
      // Leftovers are written just past where each list will end, before the list words
      // themselves, imitating words left behind by an earlier, longer entry.
      std::copy(c.plainLeftovers.begin(), c.plainLeftovers.end(), plain + c.plain.size());
      std::copy(c.encodedLeftovers.begin(), c.encodedLeftovers.end(), enc + c.encodedWords.size());
      for (uint32_t w : c.plain) plain[plainCount++] = w;
      for (uint32_t w : c.encodedWords) enc[encCount++] = w;
      addNewEntry(&entry, true);
      uint16_t plainField = keys ? entry.keyEquivalents : entry.menuItems;
      uint16_t encField = keys ? entry.encodedKeyEquivalents : entry.encodedMenuItems;
      const char* which = keys ? " (key equivalents)" : " (menu items)";
      // A non-zero field means a list was stored; 0 names none.
      EXPECT_EQ(encField != 0, c.stored) << c.name << which;
      if (c.stored) {
        EXPECT_EQ(listAt(encField), c.encodedWords) << c.name << which;
        // When the stored encoded list equals the plain one, the field is checked to be the very
        // same index as the plain field, showing the plain list's storage is reused.
        EXPECT_EQ(encField == plainField, c.sameAsPlain) << c.name << which;
      }
    }
  }
}

TEST_F(ServiceEntries, IsOkPerKind) {
  // The missing path names a file that is never created in the tree.
  const uint32_t runnable = str(script), notRunnable = str(plainText), missing = str(tree.path() + "/nothing");
  const uint32_t mapFile = str("TRMAPFILE"), identity = str("TRIDENTITY"), stdio = str("TRUNIXSTDIO");
  const uint32_t msg = str("msg"), port = str("Port"), data = str("english.dict");
  struct Case {
    const char* name;
    uint16_t flags;
    uint32_t message, port, path, userData;
    uint16_t send, ret, menu;
    bool providerRunnable;
    bool reservedPortsStored;
    bool ok;
  };
  const uint16_t spell = flagSpellChecker, filter = flagFilter, print = flagPrintFilter;
  // As the cases show: message services need a message, a port, menu items, and send or return
  // types, plus a runnable provider unless their path is runnable. Spell checkers need a runnable
  // path and either send types or user data, but no port. Filters need both type lists and a port.
  // The map-file and identity ports pass without a message or a runnable provider, but only once
  // those ports are recorded. The stdio port needs a runnable path. Print filters need a runnable
  // path and menu items.
  const Case cases[] = {
      {"message service", 0, msg, port, 0, 0, 1, 0, 3, true, false, true},
      {"message with return types only", 0, msg, port, 0, 0, 0, 1, 3, true, false, true},
      {"message without types", 0, msg, port, 0, 0, 0, 0, 3, true, false, false},
      {"message without menu", 0, msg, port, 0, 0, 1, 0, 0, true, false, false},
      {"message without port", 0, msg, 0, 0, 0, 1, 0, 3, true, false, false},
      {"message without message", 0, 0, port, 0, 0, 1, 0, 3, true, false, false},
      {"message, provider not runnable", 0, msg, port, 0, 0, 1, 0, 3, false, false, false},
      {"message, runnable path beats provider", 0, msg, port, runnable, 0, 1, 0, 3, false, false, true},
      {"message, path not runnable", 0, msg, port, notRunnable, 0, 1, 0, 3, true, false, false},
      {"message, path missing", 0, msg, port, missing, 0, 1, 0, 3, true, false, false},
      {"spell checker with languages", spell, msg, 0, runnable, 0, 1, 0, 0, true, false, true},
      {"spell checker with user data", spell, 0, 0, runnable, data, 0, 0, 0, true, false, true},
      {"spell checker without either", spell, msg, 0, runnable, 0, 0, 0, 0, true, false, false},
      {"spell checker without path", spell, msg, 0, 0, 0, 1, 0, 0, true, false, false},
      {"spell checker, path not runnable", spell, msg, 0, notRunnable, 0, 1, 0, 0, true, false, false},
      {"spell checker wins over filter", spell | filter, 0, port, runnable, data, 0, 0, 0, true, false, true},
      {"filter with message", filter, msg, port, 0, 0, 1, 1, 0, true, false, true},
      {"filter, provider not runnable", filter, msg, port, 0, 0, 1, 1, 0, false, false, false},
      {"filter without return types", filter, msg, port, 0, 0, 1, 0, 0, true, false, false},
      {"filter without send types", filter, msg, port, 0, 0, 0, 1, 0, true, false, false},
      {"filter without port", filter, msg, 0, 0, 0, 1, 1, 0, true, false, false},
      {"filter on map file port", filter, 0, mapFile, 0, 0, 1, 1, 0, false, true, true},
      {"filter on identity port", filter, 0, identity, 0, 0, 1, 1, 0, false, true, true},
      {"filter on map file port not yet reserved", filter, 0, mapFile, 0, 0, 1, 1, 0, false, false, false},
      {"filter on stdio port with runnable path", filter, 0, stdio, runnable, 0, 1, 1, 0, false, true, true},
      {"filter on stdio port, path not runnable", filter, 0, stdio, notRunnable, 0, 1, 1, 0, true, true, false},
      {"filter on stdio port without path", filter, 0, stdio, 0, 0, 1, 1, 0, true, true, false},
      {"print filter", print, 0, 0, runnable, 0, 0, 0, 3, true, false, true},
      {"print filter without menu", print, 0, 0, runnable, 0, 0, 0, 0, true, false, false},
      {"print filter without path", print, 0, 0, 0, 0, 0, 0, 3, true, false, false},
  };
  for (const Case& c : cases) {
    // The reserved-port globals are set directly rather than through noteReservedPort, so the "not
    // yet reserved" case can compare the port with TRNoStringOffset.
    stdioPort = c.reservedPortsStored ? stdio : TRNoStringOffset;
    mapFilePort = c.reservedPortsStored ? mapFile : TRNoStringOffset;
    identityPort = c.reservedPortsStored ? identity : TRNoStringOffset;
    TRRMEntry entry{};
    entry.flags = c.flags;
    entry.message = c.message;
    entry.port = c.port;
    entry.path = c.path;
    entry.userData = c.userData;
    entry.sendTypes = c.send;
    entry.returnTypes = c.ret;
    entry.menuItems = c.menu;
    EXPECT_EQ(isOk(&entry, c.providerRunnable), c.ok) << c.name;
  }
}

TEST_F(ServiceEntries, DroppedEntryLeavesTheTableButKeepsItsLists) {
  TRRMEntry entry;
  fillMessageService(&entry, {"text"});
  // A missing port makes isOk reject this otherwise usable message service.
  entry.port = 0;
  EXPECT_EQ(addNewEntry(&entry, true), 0);
  EXPECT_EQ(rmCount, 0);
  EXPECT_EQ(runningHeadCount, 0);
  EXPECT_EQ(list, nullptr);
  // The lists are stored before the checks run, so the rejected entry's words stay in the indirect
  // area even though no record refers to them.
  EXPECT_GT(islLength, 1) << "its lists stay in the area";
}

TEST_F(ServiceEntries, ResetRestoresTheStartState) {
  TRRMEntry entry;
  fillMessageService(&entry, {"text"});
  addNewEntry(&entry, true);
  // mapFilePort is set directly so the reset can be seen to put it back to TRNoStringOffset.
  mapFilePort = 5;
  resetServiceEntries();
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(rmCount + bufferCount + runningHeadCount + stcount + micount, 0);
  EXPECT_EQ(mapFilePort, TRNoStringOffset);
  // The scratch buffers are zeroed too, unlike prepareNewEntry, which leaves them as they are.
  EXPECT_EQ(menuItems[0], 0u);
  EXPECT_EQ(sendTypes[0], 0u);
}

}  // namespace
