// SPDX-License-Identifier: MIT
// The values of one parsed property list, kept together: the parsed text
// (one byte per character, or UTF-16 when it needs more), whose strings
// without escapes are read where they stand; the unescaped
// strings and data bytes in one buffer each; and one 8-byte node per value
// in document order (a collection's node comes before its members' and
// knows how many nodes its members take). Memory stays proportional to the
// text and is given back in one piece when the last value of the list goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/tp_text.h"

enum class TPPlistKind : uint32_t {
  textString,         // characters in the text: offset, length
  ownString,          // units in ownUnits: offset, length
  data,               // bytes in dataBytes: offset, length
  array,              // count elements; span = nodes of the array and its members
  dictionary,         // count pairs, each a key node then its value; span as for arrays
  indexedDictionary,  // a dictionary with a key index (many pairs)
  replacedValue,      // a value whose key came again: its old span, and the node of the value now in force
  repeatedKey,        // the key of a pair whose value went to the key's first pair; never enumerated
};

/// One value. head holds the kind (top three bits) and a length, count or
/// old span (the other 29); value holds an offset, a span or a node number.
struct TPPlistNode {
  static constexpr unsigned kKindShift = 29;
  static constexpr uint32_t kLowMask = (uint32_t{1} << kKindShift) - 1;

  uint32_t head;
  uint32_t value;

  static TPPlistNode make(TPPlistKind kind, uint32_t low, uint32_t value) {
    return {static_cast<uint32_t>(kind) << kKindShift | low, value};
  }
  TPPlistKind kind() const { return static_cast<TPPlistKind>(head >> kKindShift); }
  uint32_t low() const { return head & kLowMask; }
  bool isString() const { return kind() == TPPlistKind::textString || kind() == TPPlistKind::ownString; }
  bool isDictionary() const { return kind() == TPPlistKind::dictionary || kind() == TPPlistKind::indexedDictionary; }
  bool isCollection() const { return kind() == TPPlistKind::array || isDictionary(); }
};

/// The longest text a node can describe.
inline constexpr std::size_t TPPlistMaximumTextLength = TPPlistNode::kLowMask - 16;

/// Nodes in blocks that never move: growing costs no copy and no spare
/// half, as a doubling buffer would.
class TPPlistNodes {
 public:
  uint32_t size() const { return size_; }
  TPPlistNode& operator[](uint32_t index) { return blocks_[index >> kBlockShift][index & kBlockMask]; }
  const TPPlistNode& operator[](uint32_t index) const { return blocks_[index >> kBlockShift][index & kBlockMask]; }
  /// Appends a node and returns its number.
  uint32_t push(TPPlistNode node) {
    if (size_ == capacity_) grow();
    (*this)[size_] = node;
    return size_++;
  }
  /// Drops the nodes from index on.
  void truncate(uint32_t index) { size_ = index; }

 private:
  static constexpr unsigned kBlockShift = 12;
  static constexpr uint32_t kBlockNodes = uint32_t{1} << kBlockShift;
  static constexpr uint32_t kBlockMask = kBlockNodes - 1;
  static constexpr uint32_t kFirstNodes = 64;

  void grow();

  std::vector<std::unique_ptr<TPPlistNode[]>> blocks_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

/// A dictionary gets a key index once it holds this many pairs: below it,
/// looking through the pairs is as quick and costs no memory.
inline constexpr uint32_t TPPlistIndexedPairs = 32;

/// Where a dictionary with many pairs finds a key: open addressing over the
/// node numbers of its keys (plus one; 0 is free), at most three quarters
/// full.
struct TPPlistKeyIndex {
  std::vector<uint32_t> slots;
  uint32_t used = 0;
};

struct TPPlistArena {
  TPText text;
  std::u16string ownUnits;
  std::vector<uint8_t> dataBytes;
  TPPlistNodes nodes;
  std::unordered_map<uint32_t, TPPlistKeyIndex> indexes;  // by the dictionary's node

  /// The characters of the string at node, or of a string node not yet placed.
  TPTextView characters(uint32_t node) const { return characters(nodes[node]); }
  TPTextView characters(const TPPlistNode& node) const {
    if (node.kind() == TPPlistKind::textString) return text.view().substr(node.value, node.low());
    return std::u16string_view(ownUnits).substr(node.value, node.low());
  }
  /// The nodes that the value at node takes, members included.
  uint32_t span(uint32_t node) const {
    const TPPlistNode& n = nodes[node];
    if (n.isCollection()) return n.value;
    if (n.kind() == TPPlistKind::replacedValue) return n.low();
    return 1;
  }
  /// The value in force at node: itself, or where a repeated key put it.
  uint32_t current(uint32_t node) const {
    const TPPlistNode& n = nodes[node];
    return n.kind() == TPPlistKind::replacedValue ? n.value : node;
  }

  /// The first key node whose text is key among the pairs of the
  /// dictionary at node that lie before end; 0 when there is none (never a
  /// key's number: node 0 is the top-level value).
  uint32_t findKey(uint32_t dictionary, uint32_t end, TPTextView key) const;
  /// Makes an index for the dictionary's pairs before end; later keys go
  /// in with indexKey.
  void buildIndex(uint32_t dictionary, uint32_t end);
  void indexKey(uint32_t dictionary, uint32_t keyNode);

  /// The first pair in force from node on, before end: its key node, or end.
  uint32_t nextPair(uint32_t node, uint32_t end) const {
    while (node < end && nodes[node].kind() == TPPlistKind::repeatedKey) node += 1 + span(node + 1);
    return node;
  }
};
