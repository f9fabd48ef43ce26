// SPDX-License-Identifier: MIT
#include "platform/tp_object.h"

#include "platform/tp_exception.h"
#include "platform/tp_format.h"
#include "platform/tp_plist_arena.h"

// The top-level value is always node 0 of the arena.
TPObject TPPlistRoot(std::shared_ptr<const TPPlistArena> arena) { return TPObject(std::move(arena), 0); }

bool TPObject::isString() const { return arena_->nodes[node_].isString(); }
bool TPObject::isData() const { return arena_->nodes[node_].kind() == TPPlistKind::data; }
bool TPObject::isArray() const { return arena_->nodes[node_].kind() == TPPlistKind::array; }
bool TPObject::isDictionary() const { return arena_->nodes[node_].isDictionary(); }

// Anything other than the first three kinds is named a dictionary.
const char* TPObject::className() const {
  if (isString()) return "a string";
  if (isData()) return "a data object";
  if (isArray()) return "an array";
  return "a dictionary";
}

// Raises TPInvalidArgumentException and never returns, so callers need not continue after the
// check.
void TPObject::doesNotRespond(const char* message) const {
  TPRaise(TPInvalidArgumentException, TPStringWithFormat("%s does not respond to %s", className(), message));
}

TPTextView TPObject::text() const {
  if (!isString()) doesNotRespond("a string message");
  return arena_->characters(node_);
}

std::string TPObject::cString() const {
  std::string bytes;
  cStringInto(bytes);
  return bytes;
}

std::string_view TPObject::dataBytes() const {
  if (!isData()) doesNotRespond("a data message");
  const TPPlistNode& node = arena_->nodes[node_];
  // The node's value is an offset into the arena's shared data bytes, and low() is the length.
  return {reinterpret_cast<const char*>(arena_->dataBytes.data()) + node.value, node.low()};
}

std::size_t TPObject::count() const {
  if (!respondsToObjectEnumerator()) doesNotRespond("count");
  // For arrays and dictionaries, low() holds the member count.
  return arena_->nodes[node_].low();
}

TPObjectRef TPObject::objectForKey(TPTextView key) const {
  if (!isDictionary()) doesNotRespond("objectForKey:");
  // findKey searches the nodes from this dictionary up to the end of its span, and returns 0 for a
  // missing key; 0 cannot be a key, because it is the root.
  uint32_t found = arena_->findKey(node_, node_ + arena_->span(node_), key);
  if (found == 0) return std::nullopt;
  // The value node follows its key and is resolved through current().
  return TPObject(arena_, arena_->current(found + 1));
}

TPObjectRange TPObject::objectEnumerator() const {
  if (!respondsToObjectEnumerator()) doesNotRespond("objectEnumerator");
  return TPObjectRange(*this);
}

TPPairRange TPObject::pairs() const {
  if (!isDictionary()) doesNotRespond("keyEnumerator");
  return TPPairRange(*this);
}

// end_ is one past the owner's last node, because span covers a node together with everything
// nested in it.
template <typename Item>
TPMembers<Item>::TPMembers(TPObject owner)
    : owner_(std::move(owner)), end_(owner_.node_ + owner_.arena_->span(owner_.node_)) {}

template <typename Item>
typename TPMembers<Item>::iterator TPMembers<Item>::begin() const {
  uint32_t first = owner_.node_ + 1;
  // An array's first element is the node after it; a dictionary's first member is the first pair
  // that nextPair finds within its span.
  return iterator(this, owner_.isDictionary() ? owner_.arena_->nextPair(first, end_) : first);
}

// A dictionary's members are walked by their keys; each key's value follows it.
template <typename Item>
typename TPMembers<Item>::iterator& TPMembers<Item>::iterator::operator++() {
  const TPObject& owner = range_->owner_;
  const TPPlistArena& arena = *owner.arena_;
  if (owner.isDictionary()) {
    // Skips the key's node and the whole span of its value, then lets nextPair find the next key
    // before end_.
    node_ = arena.nextPair(node_ + 1 + arena.span(node_ + 1), range_->end_);
  } else {
    // An element's span covers its nested members, so the step lands on the next sibling.
    node_ += arena.span(node_);
  }
  return *this;
}

template <>
TPObject TPMembers<TPObject>::iterator::operator*() const {
  const TPObject& owner = range_->owner_;
  return TPObject(owner.arena_, owner.isDictionary() ? owner.arena_->current(node_ + 1) : node_);
}

template <>
TPPair TPMembers<TPPair>::iterator::operator*() const {
  const std::shared_ptr<const TPPlistArena>& arena = range_->owner_.arena_;
  // The key is the iterator's own node; the value is resolved from the node after it.
  return {TPObject(arena, node_), TPObject(arena, arena->current(node_ + 1))};
}

// These instantiations match the extern declarations in the header, so other files use them
// without instantiating the templates again.
template class TPMembers<TPObject>;
template class TPMembers<TPPair>;
