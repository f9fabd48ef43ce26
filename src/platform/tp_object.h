// Property-list values: strings, data, arrays and dictionaries, shared and
// immutable once built. Asking a value for what its class does not answer
// (the C string of an array, say) raises TPInvalidArgumentException.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/tp_data.h"
#include "platform/tp_string.h"

class TPObject;
using TPObjectRef = std::shared_ptr<const TPObject>;

class TPArray {
 public:
  std::size_t count() const { return items_.size(); }
  const TPObjectRef& objectAtIndex(std::size_t index) const;
  void addObject(TPObjectRef object) { items_.push_back(std::move(object)); }
  const std::vector<TPObjectRef>& objects() const { return items_; }

 private:
  std::vector<TPObjectRef> items_;
};
using TPMutableArray = TPArray;

/// A dictionary that enumerates its keys in insertion order; setting a key
/// again keeps its place and replaces its value.
class TPDictionary {
 public:
  std::size_t count() const { return keys_.size(); }
  /// The value for key, or null.
  TPObjectRef objectForKey(const TPString& key) const;
  void setObjectForKey(TPObjectRef object, TPString key);
  const std::vector<TPString>& keys() const { return keys_; }
  const std::vector<TPObjectRef>& values() const { return values_; }

 private:
  /// The key's position, or count() when it is absent.
  std::size_t indexOfKey(const TPString& key, std::size_t hash) const;

  std::vector<TPString> keys_;
  std::vector<TPObjectRef> values_;
  std::vector<std::size_t> hashes_;  // of each key, so a search compares texts only on a likely match
  // Hash to the positions of its keys, kept only for large dictionaries:
  // most hold a handful of keys, which a scan of their hashes finds faster,
  // and without building a table for each of them.
  std::unordered_multimap<std::size_t, std::size_t> index_;
};
using TPMutableDictionary = TPDictionary;

class TPObject {
 public:
  using Value = std::variant<TPString, TPData, TPArray, TPDictionary>;

  explicit TPObject(Value value) : value_(std::move(value)) {}
  static TPObjectRef make(Value value) { return std::make_shared<const TPObject>(std::move(value)); }

  bool isString() const { return std::holds_alternative<TPString>(value_); }
  bool isData() const { return std::holds_alternative<TPData>(value_); }
  bool isArray() const { return std::holds_alternative<TPArray>(value_); }
  bool isDictionary() const { return std::holds_alternative<TPDictionary>(value_); }

  /// The string, or null for another class.
  const TPString* asString() const { return std::get_if<TPString>(&value_); }
  const TPData* asData() const { return std::get_if<TPData>(&value_); }
  const TPArray* asArray() const { return std::get_if<TPArray>(&value_); }
  const TPDictionary* asDictionary() const { return std::get_if<TPDictionary>(&value_); }

  /// String messages sent to any value: raise unless it is a string.
  const TPString& stringValue() const;
  std::string cString() const { return stringValue().cString(); }
  int32_t intValue() const { return stringValue().intValue(); }

  /// Collections answer objectEnumerator: an array its elements, a
  /// dictionary its values.
  bool respondsToObjectEnumerator() const { return isArray() || isDictionary(); }
  const std::vector<TPObjectRef>& objectEnumerator() const;

  /// A short name of the value's class, for messages.
  const char* className() const;

 private:
  Value value_;
};
