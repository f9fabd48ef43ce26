// SPDX-License-Identifier: MIT
#include "platform/tp_plist_arena.h"

#include <algorithm>
#include <cstring>

void TPPlistNodes::grow() {
  if (blocks_.empty()) {
    // Most property lists are small: the first block starts small and grows
    // to a full one by doubling, before any second block is added.
    blocks_.push_back(std::make_unique_for_overwrite<TPPlistNode[]>(kFirstNodes));
    capacity_ = kFirstNodes;
  } else if (capacity_ < kBlockNodes) {
    uint32_t grown = capacity_ * 2;
    auto block = std::make_unique_for_overwrite<TPPlistNode[]>(grown);
    std::copy(blocks_[0].get(), blocks_[0].get() + size_, block.get());
    blocks_[0] = std::move(block);
    capacity_ = grown;
  } else {
    blocks_.push_back(std::make_unique_for_overwrite<TPPlistNode[]>(kBlockNodes));
    capacity_ += kBlockNodes;
  }
}

namespace {

// Room for the keys of a dictionary whose index is made when it reaches
// TPPlistIndexedPairs pairs, at most half full.
constexpr std::size_t kFirstIndexSlots = 64;

// Inserts keyNode into slots, which has a free slot.
void place(const TPPlistArena& arena, std::vector<uint32_t>& slots, uint32_t keyNode) {
  std::size_t mask = slots.size() - 1;
  for (std::size_t at = TPTextHash(arena.characters(keyNode)) & mask;; at = (at + 1) & mask) {
    if (slots[at] == 0) {
      slots[at] = keyNode + 1;
      return;
    }
  }
}

}  // namespace

uint32_t TPPlistArena::findKey(uint32_t dictionary, uint32_t end, TPTextView key) const {
  // A wide key looked up in one-byte text (a literal name, say) is narrowed
  // once, where short enough for the stack: each key it meets is then one
  // memory comparison.
  char narrowed[256];
  if (key.isWide() && !text.wide) key = key.narrowedInto(narrowed);
  if (nodes[dictionary].kind() == TPPlistKind::indexedDictionary) {
    const std::vector<uint32_t>& slots = indexes.at(dictionary).slots;
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = TPTextHash(key) & mask; slots[at] != 0; at = (at + 1) & mask) {
      if (characters(slots[at] - 1) == key) return slots[at] - 1;
    }
    return 0;
  }
  // Every key is looked at once: its length first, which tells most keys
  // apart without reading their texts. A key in the text, of the width of
  // the key sought, is one memory comparison where it stands.
  const std::size_t unitSize = text.wide ? sizeof(char16_t) : 1;
  const bool sameWidth = key.isWide() == text.wide;
  const char* textBytes = text.wide ? reinterpret_cast<const char*>(text.units.data()) : text.latin1.data();
  const void* keyBytes = key.isWide() ? static_cast<const void*>(key.units().data()) : key.latin1().data();
  const std::size_t keyLength = key.length();
  // Keys of one length often differ only at their end ("Action 1",
  // "Action 2"): a byte of the last character is compared before the rest,
  // where key and text are of one width.
  const std::size_t lastAt = keyLength == 0 ? 0 : (keyLength - 1) * unitSize;
  const char lastByte = sameWidth && keyLength != 0 ? static_cast<const char*>(keyBytes)[lastAt] : 0;
  for (uint32_t pair = dictionary + 1; pair < end; pair += 1 + span(pair + 1)) {
    const TPPlistNode& node = nodes[pair];
    if (node.kind() == TPPlistKind::repeatedKey || node.low() != keyLength) continue;
    if (sameWidth && node.kind() == TPPlistKind::textString) {
      const char* stored = textBytes + node.value * unitSize;
      if (keyLength != 0 && stored[lastAt] != lastByte) continue;
      if (std::memcmp(stored, keyBytes, keyLength * unitSize) == 0) return pair;
    } else if (characters(node) == key) {
      return pair;
    }
  }
  return 0;
}

void TPPlistArena::buildIndex(uint32_t dictionary, uint32_t end) {
  TPPlistKeyIndex& index = indexes[dictionary];
  index.slots.assign(kFirstIndexSlots, 0);
  for (uint32_t pair = nextPair(dictionary + 1, end); pair < end; pair = nextPair(pair + 1 + span(pair + 1), end)) {
    indexKey(dictionary, pair);
  }
  nodes[dictionary] =
      TPPlistNode::make(TPPlistKind::indexedDictionary, nodes[dictionary].low(), nodes[dictionary].value);
}

void TPPlistArena::indexKey(uint32_t dictionary, uint32_t keyNode) {
  TPPlistKeyIndex& index = indexes.at(dictionary);
  if ((index.used + 1) * 4 > index.slots.size() * 3) {
    std::vector<uint32_t> grown(index.slots.size() * 2, 0);
    for (uint32_t slot : index.slots) {
      if (slot != 0) place(*this, grown, slot - 1);
    }
    index.slots = std::move(grown);
  }
  place(*this, index.slots, keyNode);
  ++index.used;
}
