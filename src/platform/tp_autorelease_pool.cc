// SPDX-License-Identifier: MIT
#include "platform/tp_autorelease_pool.h"

namespace {

// The newest open pool; each pool keeps the one it was opened inside in outer_, so pools must end
// in reverse order of opening.
TPAutoreleasePool* innermost = nullptr;

}  // namespace

TPAutoreleasePool::TPAutoreleasePool() : outer_(innermost) { innermost = this; }

TPAutoreleasePool::~TPAutoreleasePool() { innermost = outer_; }

const char* TPAutoreleasePool::autorelease(std::string text) {
  static std::deque<std::string> forever;
  std::deque<std::string>& kept = innermost ? innermost->kept_ : forever;
  kept.push_back(std::move(text));
  return kept.back().c_str();
}
