// SPDX-License-Identifier: MIT
// An autorelease scope: C strings made during a scope (converted type
// names, say) stay valid until the innermost scope ends.
#pragma once

#include <deque>
#include <string>

class TPAutoreleasePool {
 public:
  TPAutoreleasePool();
  ~TPAutoreleasePool();
  TPAutoreleasePool(const TPAutoreleasePool&) = delete;
  TPAutoreleasePool& operator=(const TPAutoreleasePool&) = delete;

  /// Keeps text alive in the innermost open scope and returns its C string.
  /// Without an open scope the text lives until the process ends.
  static const char* autorelease(std::string text);

 private:
  std::deque<std::string> kept_;
  TPAutoreleasePool* outer_;
};
