// SPDX-License-Identifier: MIT
// The service entry record, the entry under construction with its scratch
// lists, and the table of accepted entries with their type groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cache/cache_format.h"

/// One service of the cache: 48 bytes, copied into the cache file as it is
/// apart from byte order.
struct TRRMEntry {
  uint32_t message;
  uint32_t port;
  uint32_t path;
  uint32_t userData;
  uint32_t host;
  uint16_t sendTypes;
  uint16_t returnTypes;
  uint16_t menuItems;
  uint16_t keyEquivalents;
  int32_t timeout;
  uint16_t isHead;
  int16_t next;
  uint16_t head;
  uint16_t flags;
  uint32_t provider;
  uint16_t encodedMenuItems;
  uint16_t encodedKeyEquivalents;
};
static_assert(sizeof(TRRMEntry) == cacheEntrySize);
static_assert(offsetof(TRRMEntry, host) == entryAt::host && offsetof(TRRMEntry, sendTypes) == entryAt::sendTypes &&
              offsetof(TRRMEntry, timeout) == entryAt::timeout && offsetof(TRRMEntry, isHead) == entryAt::isHead &&
              offsetof(TRRMEntry, flags) == entryAt::flags && offsetof(TRRMEntry, provider) == entryAt::provider &&
              offsetof(TRRMEntry, encodedKeyEquivalents) == entryAt::encodedKeyEquivalents);

/// Capacities of the scratch lists in 32-bit words; the last word of each
/// is kept for the list's terminator. Every other list limit follows from
/// these two.
inline constexpr int typeListCapacity = 513;
inline constexpr int pairListCapacity = 33;
/// Most names a type list holds, and most words a pair list holds.
inline constexpr int32_t typeListMaxNames = typeListCapacity - 1;
inline constexpr int32_t pairListMaxWords = pairListCapacity - 1;
/// The readers offer a list one more name, or pair, only while its count is
/// at most this (a type list is offered its last name, a pair list its last
/// pair).
inline constexpr int32_t typeListOfferLimit = typeListMaxNames - 1;
inline constexpr int32_t pairListOfferLimit = pairListMaxWords - 1;

/// The entry under construction's scratch lists and their counts (in words).
extern uint32_t sendTypes[typeListCapacity];
extern uint32_t returnTypes[typeListCapacity];
extern uint32_t menuItems[pairListCapacity];
extern uint32_t keyEquivalents[pairListCapacity];
extern uint32_t encodedMenuItems[pairListCapacity];
extern uint32_t encodedKeyEquivalents[pairListCapacity];
extern int32_t stcount, rtcount, micount, kecount, encodedMIcount, encodedKEcount;

/// String offsets of the reserved port names once stored; 0xFFFFFFFF before.
/// Set through noteReservedPort.
extern uint32_t stdioPort, mapFilePort, identityPort;
/// Remembers port, the string offset of the port name just stored, when
/// name is a reserved one ("TRUNIXSTDIO", "TRMAPFILE", "TRIDENTITY").
void noteReservedPort(const char* name, uint32_t port);

/// The entry table: rmCount records, or null when none was accepted.
extern TRRMEntry* list;
extern int32_t rmCount;
extern int32_t bufferCount;
extern int32_t runningHeadCount;

/// Clears the record and the six counts (not the buffers).
void prepareNewEntry(TRRMEntry* entry);
/// Stores the scratch lists, checks the entry and appends it when usable.
/// Returns 1 when the entry was accepted, 0 when it was dropped.
int addNewEntry(TRRMEntry* entry, bool providerRunnable);
bool isOk(const TRRMEntry* entry, bool providerRunnable);

/// Why an entry is not usable, by the rules of isOk (checked in their order).
enum class EntryProblem {
  none,
  noMessage,
  noPort,
  noMenuItem,
  noTypes,
  noSendTypes,
  noReturnTypes,
  noLanguages,
  noExecutable,
  executableNotRunnable,
  providerNotRunnable,
  noFilterRoute,
  cacheFull,
};
EntryProblem entryProblem(const TRRMEntry* entry, bool providerRunnable);
/// "accepted", or the problem in a few words.
const char* entryProblemText(EntryProblem problem);
void addTRRMEntry(TRRMEntry* entry);

/// Frees the entry table and puts every static of the module, scratch
/// buffers included, back to its start state.
void resetServiceEntries();
