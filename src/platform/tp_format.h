// SPDX-License-Identifier: MIT
// stringWithFormat: and TPLog: printf-like formatting where "%@" prints an
// object's description (a string as itself, an exception as "name: reason").
// Also understood: %d, %i, %u, %ld, %s, %c and %%.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "platform/tp_exception.h"
#include "platform/tp_string.h"

class TPFormatArg {
 public:
  TPFormatArg(const TPString& s) : value_(s) {}
  TPFormatArg(const TPException& e) : value_(e.description()) {}
  TPFormatArg(const char* s) : value_(std::string(s ? s : "(null)")) {}
  TPFormatArg(const std::string& s) : value_(s) {}
  TPFormatArg(int v) : value_(int64_t{v}) {}
  TPFormatArg(long v) : value_(int64_t{v}) {}
  TPFormatArg(long long v) : value_(int64_t{v}) {}
  TPFormatArg(unsigned v) : value_(int64_t{v}) {}
  TPFormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}

  const std::variant<TPString, std::string, int64_t>& value() const { return value_; }

 private:
  std::variant<TPString, std::string, int64_t> value_;
};

TPString TPStringWithFormatArgs(const char* format, std::initializer_list<TPFormatArg> args);

template <typename... Args>
TPString TPStringWithFormat(const char* format, const Args&... args) {
  return TPStringWithFormatArgs(format, {TPFormatArg(args)...});
}

/// Writes the message to standard error, with a newline unless it has one.
void TPLogString(const TPString& message);

template <typename... Args>
void TPLog(const char* format, const Args&... args) {
  TPLogString(TPStringWithFormatArgs(format, {TPFormatArg(args)...}));
}
