#include "platform/tp_object.h"

#include "platform/tp_exception.h"
#include "platform/tp_format.h"

const TPObjectRef& TPArray::objectAtIndex(std::size_t index) const {
  if (index >= items_.size()) TPRaise(TPInvalidArgumentException, TPString("array index out of range"));
  return items_[index];
}

TPObjectRef TPDictionary::objectForKey(const TPString& key) const {
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : values_[found->second];
}

void TPDictionary::setObjectForKey(TPObjectRef object, const TPString& key) {
  auto [slot, inserted] = index_.try_emplace(key, keys_.size());
  if (inserted) {
    keys_.push_back(key);
    values_.push_back(std::move(object));
  } else {
    values_[slot->second] = std::move(object);
  }
}

const TPString& TPObject::stringValue() const {
  if (const TPString* s = asString()) return *s;
  TPRaise(TPInvalidArgumentException, TPStringWithFormat("%s does not respond to a string message", className()));
}

const std::vector<TPObjectRef>& TPObject::objectEnumerator() const {
  if (const TPArray* a = asArray()) return a->objects();
  if (const TPDictionary* d = asDictionary()) return d->values();
  TPRaise(TPInvalidArgumentException, TPStringWithFormat("%s does not respond to objectEnumerator", className()));
}

const char* TPObject::className() const {
  if (isString()) return "a string";
  if (isData()) return "a data object";
  if (isArray()) return "an array";
  return "a dictionary";
}
