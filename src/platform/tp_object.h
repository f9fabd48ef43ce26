// SPDX-License-Identifier: MIT
// Property-list values: strings, data, arrays and dictionaries, immutable
// once parsed. A value is a small handle on the arena of the list it came
// from, which it keeps alive; a string's characters are read where the
// arena holds them, in the width of its text. Asking a value for what its
// class does not answer (the C string of an array, say) raises
// TPInvalidArgumentException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tp_string.h"
#include "platform/tp_text.h"

struct TPPlistArena;
class TPObject;

/// A value, or none.
using TPObjectRef = std::optional<TPObject>;

/// The members of a collection in order: as Item = TPObject, an array's
/// elements or a dictionary's values; as Item = TPPair, a dictionary's pairs.
template <typename Item>
class TPMembers;
struct TPPair;
using TPObjectRange = TPMembers<TPObject>;
using TPPairRange = TPMembers<TPPair>;

class TPObject {
 public:
  bool isString() const;
  bool isData() const;
  bool isArray() const;
  bool isDictionary() const;
  /// A short name of the value's class, for messages.
  const char* className() const;

  /// String messages sent to any value: raise unless it is a string.
  TPTextView text() const;
  TPString stringValue() const { return TPString().assign(text()); }
  std::string cString() const;
  /// cString written into buffer, whose memory is used again; returns its C string.
  const char* cStringInto(std::string& buffer) const { return text().cStringInto(buffer); }
  int32_t intValue() const { return stringValue().intValue(); }

  /// The bytes of a data value; raises for another class.
  std::string_view dataBytes() const;

  /// The elements of an array or the pairs of a dictionary; raises for
  /// strings and data.
  std::size_t count() const;
  /// The value for key in a dictionary, or none; raises for another class.
  TPObjectRef objectForKey(TPTextView key) const;

  /// Collections answer objectEnumerator: an array its elements, a
  /// dictionary its values.
  bool respondsToObjectEnumerator() const { return isArray() || isDictionary(); }
  TPObjectRange objectEnumerator() const;
  /// A dictionary's pairs; raises for another class.
  TPPairRange pairs() const;

 private:
  template <typename Item>
  friend class TPMembers;
  friend TPObject TPPlistRoot(std::shared_ptr<const TPPlistArena> arena);

  TPObject(std::shared_ptr<const TPPlistArena> arena, uint32_t node) : arena_(std::move(arena)), node_(node) {}
  [[noreturn]] void doesNotRespond(const char* message) const;

  std::shared_ptr<const TPPlistArena> arena_;
  uint32_t node_;
};

/// The top-level value of a parsed arena.
TPObject TPPlistRoot(std::shared_ptr<const TPPlistArena> arena);

struct TPPair {
  TPObject key;
  TPObject value;
};

template <typename Item>
class TPMembers {
 public:
  class iterator {
   public:
    Item operator*() const;
    iterator& operator++();
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    friend class TPMembers;
    iterator(const TPMembers* range, uint32_t node) : range_(range), node_(node) {}
    const TPMembers* range_;
    uint32_t node_;  // an element, a key, or the end
  };

  iterator begin() const;
  iterator end() const { return iterator(this, end_); }

 private:
  friend class TPObject;
  explicit TPMembers(TPObject owner);

  TPObject owner_;
  uint32_t end_;
};

// Defined with the arena's code, for these two member kinds only.
template <>
TPObject TPMembers<TPObject>::iterator::operator*() const;
template <>
TPPair TPMembers<TPPair>::iterator::operator*() const;
extern template class TPMembers<TPObject>;
extern template class TPMembers<TPPair>;
