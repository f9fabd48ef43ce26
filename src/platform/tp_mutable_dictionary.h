// SPDX-License-Identifier: MIT
// A dictionary the program builds itself (a table, a copy with normalised
// keys): string keys to property-list values, in insertion order.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// Enumerates its keys in insertion order; setting a key again keeps its
/// place and replaces its value.
class TPMutableDictionary {
 public:
  std::size_t count() const { return keys_.size(); }
  /// The value for key, or none.
  TPObjectRef objectForKey(const TPString& key) const;
  void setObjectForKey(TPObject object, TPString key);
  const std::vector<TPString>& keys() const { return keys_; }
  const std::vector<TPObject>& values() const { return values_; }

 private:
  /// The key's position, or count() when it is absent.
  std::size_t indexOfKey(const TPString& key, std::size_t hash) const;

  std::vector<TPString> keys_;
  std::vector<TPObject> values_;
  std::vector<std::size_t> hashes_;  // of each key, so a search compares texts only on a likely match
  // Hash to the positions of its keys, kept only for large dictionaries:
  // most hold a handful of keys, which a scan of their hashes finds faster,
  // and without building a table for each of them.
  std::unordered_multimap<std::size_t, std::size_t> index_;
};
