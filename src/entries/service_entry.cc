// SPDX-License-Identifier: MIT
#include "entries/service_entry.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "entries/file_tests.h"
#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/search_report.h"
#include "platform/tp_format.h"

uint32_t sendTypes[typeListCapacity];
uint32_t returnTypes[typeListCapacity];
uint32_t menuItems[pairListCapacity];
uint32_t keyEquivalents[pairListCapacity];
uint32_t encodedMenuItems[pairListCapacity];
uint32_t encodedKeyEquivalents[pairListCapacity];
int32_t stcount, rtcount, micount, kecount, encodedMIcount, encodedKEcount;

uint32_t stdioPort = TRNoStringOffset;
uint32_t mapFilePort = TRNoStringOffset;
uint32_t identityPort = TRNoStringOffset;

TRRMEntry* list = nullptr;
int32_t rmCount = 0;
int32_t bufferCount = 0;
int32_t runningHeadCount = 0;

namespace {

// Set once an entry did not fit; every later entry of the run is dropped.
bool cacheFull = false;

// Each type group's head number (the one its first record took) and last
// record (0-based), by its send and return type lists. Entries are only
// ever appended, so the first record with a pair is the one a scan from the
// start finds, and the last one is where its next chain ends. The head
// number is kept here so that a new member need not read its group's
// first record, by then long out of the caches.
//
// The groups sit in one flat open-addressing table, at most half full:
// every entry looks its group up twice, and a node-based map put each
// lookup a few cache misses away.
struct TypeGroup {
  uint32_t key;
  int32_t last;  // -1: an empty slot
  uint16_t head;
};
std::vector<TypeGroup> typeGroups;  // a power of two in size, or empty
std::size_t typeGroupCount = 0;

uint32_t typeGroupKey(const TRRMEntry* entry) {
  return static_cast<uint32_t>(entry->sendTypes) << 16 | entry->returnTypes;
}

// The slot of key, or the empty slot where it would go; the table is not
// empty. Both halves of a key are list offsets: the product's high bits mix
// them all.
TypeGroup& typeGroupSlot(uint32_t key) {
  const std::size_t mask = typeGroups.size() - 1;
  for (std::size_t at = (key * 0x9E3779B97F4A7C15ull) >> 40 & mask;; at = (at + 1) & mask) {
    if (typeGroups[at].last < 0 || typeGroups[at].key == key) return typeGroups[at];
  }
}

// The group of the entry's type lists, or null when it would open a new one.
TypeGroup* findTypeGroup(const TRRMEntry* entry) {
  if (typeGroups.empty()) return nullptr;
  TypeGroup& slot = typeGroupSlot(typeGroupKey(entry));
  return slot.last < 0 ? nullptr : &slot;
}

void addTypeGroup(uint32_t key, int32_t record, uint16_t head) {
  if ((typeGroupCount + 1) * 2 > typeGroups.size()) {
    std::vector<TypeGroup> old(typeGroups.empty() ? 256 : typeGroups.size() * 2, TypeGroup{0, -1, 0});
    old.swap(typeGroups);
    for (const TypeGroup& group : old) {
      if (group.last >= 0) typeGroupSlot(group.key) = group;
    }
  }
  typeGroupSlot(key) = TypeGroup{key, record, head};
  ++typeGroupCount;
}

// Stores an encoded pair list unless it only repeats the plain one: kept
// when its count differs from the plain count, else when the first four
// words of the two buffers differ.
uint16_t encodedListField(uint32_t* plain, int32_t plainCount, uint32_t* encoded, int32_t encodedCount) {
  if (encodedCount != 0 && encodedCount != plainCount) {
    return static_cast<uint16_t>(addToIndirectStringList(encoded, encodedCount, false));
  }
  if (std::memcmp(plain, encoded, 4 * sizeof(uint32_t)) == 0) return 0;
  return static_cast<uint16_t>(addToIndirectStringList(encoded, encodedCount, false));
}

bool pathIsRunnable(uint32_t path) {
  if (path == 0 || !sTable) return false;
  int32_t used = 0;
  TRGetStringTableInfo(sTable, nullptr, &used, nullptr, nullptr, nullptr, nullptr);
  if (path >= static_cast<uint32_t>(used)) return false;
  return isRunnable(TRStringTablePtrFromOffset(sTable, path));
}

// Whether storing this entry would pass a limit of the cache format. The
// heads list still to come counts one word per group, and its terminator.
bool passesFormatLimits(const TRRMEntry* entry, bool usable) {
  if (usable && rmCount >= cacheMaxEntries) return true;
  int64_t words = indirectStrings ? islLength : 1;
  bool opensGroup = usable && !findTypeGroup(entry);
  words += runningHeadCount + (opensGroup ? 1 : 0) + 1;
  return words > cacheMaxListWords;
}

}  // namespace

void noteReservedPort(const char* name, uint32_t port) {
  if (std::strcmp(name, "TRUNIXSTDIO") == 0) {
    stdioPort = port;
  } else if (std::strcmp(name, "TRMAPFILE") == 0) {
    mapFilePort = port;
  } else if (std::strcmp(name, "TRIDENTITY") == 0) {
    identityPort = port;
  }
}

void prepareNewEntry(TRRMEntry* entry) {
  std::memset(entry, 0, sizeof(TRRMEntry));
  rtcount = stcount = kecount = encodedKEcount = encodedMIcount = micount = 0;
}

int addNewEntry(TRRMEntry* entry, bool providerRunnable) {
  if (cacheFull) {
    reportServiceJudged(*entry, EntryProblem::cacheFull);
    return 0;
  }
  const bool areaExisted = indirectStrings != nullptr;
  const int32_t lengthBefore = islLength;

  entry->sendTypes = static_cast<uint16_t>(addToIndirectStringList(sendTypes, stcount, true));
  entry->returnTypes = static_cast<uint16_t>(addToIndirectStringList(returnTypes, rtcount, true));
  entry->menuItems = static_cast<uint16_t>(addToIndirectStringList(menuItems, micount, false));
  entry->encodedMenuItems = encodedListField(menuItems, micount, encodedMenuItems, encodedMIcount);
  entry->keyEquivalents = static_cast<uint16_t>(addToIndirectStringList(keyEquivalents, kecount, false));
  entry->encodedKeyEquivalents = encodedListField(keyEquivalents, kecount, encodedKeyEquivalents, encodedKEcount);

  EntryProblem problem = entryProblem(entry, providerRunnable);
  bool usable = problem == EntryProblem::none;
  if (passesFormatLimits(entry, usable)) {
    truncateIndirectStrings(areaExisted ? lengthBefore : 0);
    cacheFull = true;
    TPLog("offerscan: service cache full; further services are skipped.");
    reportServiceJudged(*entry, EntryProblem::cacheFull);
    return 0;
  }
  reportServiceJudged(*entry, problem);
  if (!usable) return 0;
  addTRRMEntry(entry);
  return 1;
}

EntryProblem entryProblem(const TRRMEntry* entry, bool providerRunnable) {
  const bool pathRunnable = pathIsRunnable(entry->path);
  const bool execOk = entry->path != 0 ? pathRunnable : providerRunnable;
  const EntryProblem notRunnable =
      entry->path != 0 ? EntryProblem::executableNotRunnable : EntryProblem::providerNotRunnable;
  if (entry->flags & flagSpellChecker) {
    if (entry->sendTypes == 0 && entry->userData == 0) return EntryProblem::noLanguages;
    if (!pathRunnable) return entry->path != 0 ? EntryProblem::executableNotRunnable : EntryProblem::noExecutable;
    return EntryProblem::none;
  }
  if (entry->flags & flagFilter) {
    if (entry->port == 0) return EntryProblem::noPort;
    if (entry->sendTypes == 0) return EntryProblem::noSendTypes;
    if (entry->returnTypes == 0) return EntryProblem::noReturnTypes;
    bool reached = (entry->message != 0 && execOk) || (entry->port == stdioPort && pathRunnable) ||
                   entry->port == mapFilePort || entry->port == identityPort;
    return reached ? EntryProblem::none : EntryProblem::noFilterRoute;
  }
  if (entry->flags & flagPrintFilter) {
    if (entry->menuItems == 0) return EntryProblem::noMenuItem;
    if (!pathRunnable) return entry->path != 0 ? EntryProblem::executableNotRunnable : EntryProblem::noExecutable;
    return EntryProblem::none;
  }
  if (entry->message == 0) return EntryProblem::noMessage;
  if (!execOk) return notRunnable;
  if (entry->menuItems == 0) return EntryProblem::noMenuItem;
  if (entry->port == 0) return EntryProblem::noPort;
  if (entry->sendTypes == 0 && entry->returnTypes == 0) return EntryProblem::noTypes;
  return EntryProblem::none;
}

bool isOk(const TRRMEntry* entry, bool providerRunnable) {
  return entryProblem(entry, providerRunnable) == EntryProblem::none;
}

const char* entryProblemText(EntryProblem problem) {
  switch (problem) {
    case EntryProblem::none:
      return "accepted";
    case EntryProblem::noMessage:
      return "no message";
    case EntryProblem::noPort:
      return "no port";
    case EntryProblem::noMenuItem:
      return "no menu item";
    case EntryProblem::noTypes:
      return "no send or return types";
    case EntryProblem::noSendTypes:
      return "no send types";
    case EntryProblem::noReturnTypes:
      return "no return types";
    case EntryProblem::noLanguages:
      return "no languages or user data";
    case EntryProblem::noExecutable:
      return "no executable";
    case EntryProblem::executableNotRunnable:
      return "executable not runnable";
    case EntryProblem::providerNotRunnable:
      return "provider not runnable";
    case EntryProblem::noFilterRoute:
      return "no message with a runnable executable and no reserved port";
    case EntryProblem::cacheFull:
      return "service cache full";
  }
  return "unknown";
}

void addTRRMEntry(TRRMEntry* entry) {
  if (!entry) return;
  if (!list) {
    bufferCount = 8;
    list = static_cast<TRRMEntry*>(std::malloc(static_cast<std::size_t>(bufferCount) * sizeof(TRRMEntry)));
    if (!list) throw std::bad_alloc();
  } else if (bufferCount <= rmCount) {
    int32_t grownCount = bufferCount * 2;
    auto* grown = static_cast<TRRMEntry*>(std::realloc(list, static_cast<std::size_t>(grownCount) * sizeof(TRRMEntry)));
    if (!grown) throw std::bad_alloc();
    list = grown;
    bufferCount = grownCount;
  }

  entry->next = 0;
  entry->isHead = 1;
  if (TypeGroup* group = findTypeGroup(entry)) {
    entry->head = group->head;
    list[group->last].next = static_cast<int16_t>(rmCount + 1);
    entry->isHead = 0;
    group->last = rmCount;
  } else {
    entry->head = static_cast<uint16_t>(runningHeadCount);
    ++runningHeadCount;
    addTypeGroup(typeGroupKey(entry), rmCount, entry->head);
  }
  std::memcpy(&list[rmCount], entry, sizeof(TRRMEntry));
  ++rmCount;
}

void resetServiceEntries() {
  std::free(list);
  list = nullptr;
  rmCount = 0;
  bufferCount = 0;
  runningHeadCount = 0;
  typeGroups.clear();
  typeGroupCount = 0;
  cacheFull = false;
  std::memset(sendTypes, 0, sizeof sendTypes);
  std::memset(returnTypes, 0, sizeof returnTypes);
  std::memset(menuItems, 0, sizeof menuItems);
  std::memset(keyEquivalents, 0, sizeof keyEquivalents);
  std::memset(encodedMenuItems, 0, sizeof encodedMenuItems);
  std::memset(encodedKeyEquivalents, 0, sizeof encodedKeyEquivalents);
  stcount = rtcount = micount = kecount = encodedMIcount = encodedKEcount = 0;
  stdioPort = mapFilePort = identityPort = TRNoStringOffset;
}
