// SPDX-License-Identifier: MIT
#include "entries/indirect_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "entries/service_entry.h"

uint32_t* indirectStrings = nullptr;
int32_t islLength = 0;
int32_t islSize = 0;

namespace {

constexpr int32_t initialAreaWords = 8;

// The keys of one run, kept between calls for their room.
std::vector<uint64_t> runKeys;

// Where a list may already be stored. A stored run that equals a new list
// (values and terminator) ends at a 0 word, and the new list's values up to
// its first 0 are then the tail of the run of non-zero words that precedes
// that 0 word. So every tail of every such run is indexed by its contents:
// the candidates for a new list are the positions whose tail equals the
// list's first piece, in increasing order, and the first candidate at which
// the whole list matches is the first position a plain scan would find.
//
// Every position starts exactly one tail, so the candidates of one key form
// a chain through nextCandidate (indexed by position), and the keys sit in
// one flat open-addressing table: no allocation per stored word. A chain is
// a ring: its slot holds its last position, whose link leads back to the
// first, so that a slot takes eight bytes. The table holds as many slots as
// twice the stored words, which makes it the largest thing a run keeps.
//
// A slot keeps the key's high half, which also chooses its place. Two keys
// that share it share a chain: their candidates, still in increasing order,
// are all compared in full, so the result is the same.
struct Chain {
  uint32_t keyHigh;
  int32_t last;  // 0: an empty slot
};
std::vector<Chain> chains;  // a power of two in size, or empty
std::size_t chainCount = 0;
std::vector<int32_t> nextCandidate;

constexpr uint64_t hashBase = 0x100000001B3ull;

uint64_t tailKey(uint64_t hash, int32_t length) {
  return (hash ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(length);
}

uint64_t hashWords(const uint32_t* words, int32_t count) {
  uint64_t hash = 0;
  for (int32_t i = count - 1; i >= 0; --i) hash = words[i] + hashBase * hash;
  return hash;
}

// The slot of the key's high half, or the empty slot where it would go.
// Those bits are the key's best mixed ones.
Chain& chainSlot(uint32_t keyHigh) {
  std::size_t mask = chains.size() - 1;
  for (std::size_t at = keyHigh & mask;; at = (at + 1) & mask) {
    if (chains[at].last == 0 || chains[at].keyHigh == keyHigh) return chains[at];
  }
}

uint32_t highHalf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

void clearIndex() {
  chains.clear();
  chainCount = 0;
  nextCandidate.clear();
}

// Keeps the table at most half full.
void makeRoomForOneMoreChain() {
  if (!chains.empty() && (chainCount + 1) * 2 <= chains.size()) return;
  std::vector<Chain> old(chains.empty() ? 64 : chains.size() * 2, Chain{0, 0});
  old.swap(chains);
  for (const Chain& chain : old) {
    if (chain.last != 0) chainSlot(chain.keyHigh) = chain;
  }
}

void addCandidate(uint64_t key, int32_t position) {
  if (nextCandidate.size() <= static_cast<std::size_t>(position)) {
    nextCandidate.resize(std::max<std::size_t>(static_cast<std::size_t>(position) + 1, nextCandidate.size() * 2), 0);
  }
  makeRoomForOneMoreChain();
  Chain& chain = chainSlot(highHalf(key));
  auto& link = nextCandidate[static_cast<std::size_t>(position)];
  if (chain.last == 0) {
    chain = {highHalf(key), position};
    link = position;
    ++chainCount;
  } else {
    // Positions come in increasing order: the new one is the chain's last.
    auto& lastLink = nextCandidate[static_cast<std::size_t>(chain.last)];
    link = lastLink;
    lastLink = position;
    chain.last = position;
  }
}

// Indexes every tail of the runs in [from, to); the area ends with a 0
// word at to - 1, as it does after every stored list.
void indexWords(int32_t from, int32_t to) {
  int32_t start = from;
  for (int32_t zero = from; zero < to; ++zero) {
    if (indirectStrings[zero] != 0) continue;
    // Keys from the back of the run, where the hash is built; positions go
    // into their chains from the front, so that chains stay in order.
    uint64_t hash = 0;
    runKeys.assign(static_cast<std::size_t>(zero - start) + 1, 0);
    for (int32_t i = zero; i >= start; --i) {
      if (i < zero) hash = indirectStrings[i] + hashBase * hash;
      runKeys[static_cast<std::size_t>(i - start)] = tailKey(hash, zero - i);
    }
    for (int32_t i = start; i <= zero; ++i) addCandidate(runKeys[static_cast<std::size_t>(i - start)], i);
    start = zero + 1;
  }
}

void createArea() {
  indirectStrings = static_cast<uint32_t*>(std::calloc(initialAreaWords, sizeof(uint32_t)));
  if (!indirectStrings) throw std::bad_alloc();
  islSize = initialAreaWords;
  islLength = 1;
  clearIndex();
}

// The first position at which the n words are stored, or 0. The
// candidates come from the list's first piece of non-zero words; zero words
// in front of it (a pair list of a language stored as the empty string) are
// matched by the full comparison, so that such lists do not walk the chain
// of every terminator in the area.
int32_t findStoredList(const uint32_t* words, int32_t n) {
  if (chains.empty()) return 0;
  int32_t lead = 0;
  while (lead < n - 1 && words[lead] == 0) ++lead;
  int32_t pieceEnd = lead;
  while (words[pieceEnd] != 0) ++pieceEnd;
  const Chain& chain = chainSlot(highHalf(tailKey(hashWords(words + lead, pieceEnd - lead), pieceEnd - lead)));
  if (chain.last == 0) return 0;
  for (int32_t piece = nextCandidate[static_cast<std::size_t>(chain.last)];;
       piece = nextCandidate[static_cast<std::size_t>(piece)]) {
    int32_t position = piece - lead;
    if (position > islLength - n) break;
    if (position >= 1 &&
        std::memcmp(indirectStrings + position, words, static_cast<std::size_t>(n) * sizeof(uint32_t)) == 0) {
      return position;
    }
    if (piece == chain.last) break;
  }
  return 0;
}

// Appends n words (the last one 0) and returns where they start.
int32_t appendWords(const uint32_t* words, int32_t n) {
  if (islSize < islLength + n) {
    int32_t size = islSize;
    while (size < islLength + n) size *= 2;
    auto* grown =
        static_cast<uint32_t*>(std::realloc(indirectStrings, static_cast<std::size_t>(size) * sizeof(uint32_t)));
    if (!grown) throw std::bad_alloc();
    indirectStrings = grown;
    islSize = size;
  }
  int32_t position = islLength;
  std::memcpy(indirectStrings + position, words, static_cast<std::size_t>(n) * sizeof(uint32_t));
  islLength += n;
  indexWords(position, islLength);
  return position;
}

}  // namespace

int32_t addToIndirectStringList(uint32_t* values, int32_t count, bool sort) {
  if (count <= 0 || !values) return 0;
  values[count] = 0;
  int32_t n = count + 1;
  if (sort) sortList(values);
  if (!indirectStrings) createArea();
  int32_t stored = findStoredList(values, n);
  if (stored != 0) return stored;
  return appendWords(values, n);
}

void sortList(uint32_t* values) {
  uint32_t* end = values;
  while (*end != 0) ++end;
  // Any correct sort of plain numbers gives the one ascending order.
  std::sort(values, end, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); });
}

int32_t getHeads() {
  if (rmCount == 0 || !list) return 0;
  std::vector<uint32_t> heads;
  heads.reserve(static_cast<std::size_t>(rmCount) + 1);
  for (int32_t i = 0; i < rmCount; ++i) {
    if (list[i].isHead != 0) heads.push_back(static_cast<uint32_t>(i + 1));
  }
  int32_t n = static_cast<int32_t>(heads.size());
  heads.push_back(0);
  // Entries without any list (a spell checker with only user data) leave no
  // area behind: the heads list needs one all the same.
  if (!indirectStrings) createArea();
  appendWords(heads.data(), n + 1);  // never shared: the heads list is the area's last list
  return n;
}

void truncateIndirectStrings(int32_t length) {
  if (!indirectStrings) return;
  if (length <= 0) {
    resetIndirectLists();
    return;
  }
  if (length >= islLength) return;
  islLength = length;
  clearIndex();
  indexWords(1, islLength);
}

void resetIndirectLists() {
  std::free(indirectStrings);
  indirectStrings = nullptr;
  islLength = 0;
  islSize = 0;
  clearIndex();
}
