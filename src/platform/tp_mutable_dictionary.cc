// SPDX-License-Identifier: MIT
#include "platform/tp_mutable_dictionary.h"

#include <functional>

namespace {

// From this many keys on, a dictionary keeps its hash index.
constexpr std::size_t indexedCount = 16;
constexpr std::size_t initialCapacity = 8;

std::size_t hashOf(const TPString& key) { return std::hash<std::u16string>()(key.units()); }

}  // namespace

std::size_t TPMutableDictionary::indexOfKey(const TPString& key, std::size_t hash) const {
  if (keys_.size() >= indexedCount) {
    auto [first, last] = index_.equal_range(hash);
    for (auto at = first; at != last; ++at) {
      if (keys_[at->second] == key) return at->second;
    }
    return keys_.size();
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (hashes_[i] == hash && keys_[i] == key) return i;
  }
  return keys_.size();
}

TPObjectRef TPMutableDictionary::objectForKey(const TPString& key) const {
  if (keys_.empty()) return std::nullopt;
  if (keys_.size() < indexedCount) {
    // A handful of keys: comparing them (lengths first) costs less than
    // hashing the key asked for.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return values_[i];
    }
    return std::nullopt;
  }
  std::size_t at = indexOfKey(key, hashOf(key));
  if (at == keys_.size()) return std::nullopt;
  return values_[at];
}

void TPMutableDictionary::setObjectForKey(TPObject object, TPString key) {
  std::size_t hash = hashOf(key);
  std::size_t at = indexOfKey(key, hash);
  if (at < keys_.size()) {
    values_[at] = std::move(object);
    return;
  }
  if (keys_.empty()) {
    // Room for a typical dictionary at once, rather than growing three
    // vectors one doubling at a time.
    keys_.reserve(initialCapacity);
    values_.reserve(initialCapacity);
    hashes_.reserve(initialCapacity);
  }
  keys_.push_back(std::move(key));
  values_.push_back(std::move(object));
  hashes_.push_back(hash);
  if (keys_.size() == indexedCount) {
    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(hashes_[i], i);
  } else if (keys_.size() > indexedCount) {
    index_.emplace(hash, keys_.size() - 1);
  }
}
