// SPDX-License-Identifier: MIT
// Exceptions of the object library: a name and a reason, raised as C++
// exceptions and caught by guarded regions (try/catch).
#pragma once

#include <exception>
#include <string>

#include "platform/tp_string.h"

/// Names of the exceptions the object library raises.
inline constexpr const char* TPCharacterConversionException = "TPCharacterConversionException";
inline constexpr const char* TPParseErrorException = "TPParseErrorException";
inline constexpr const char* TPInvalidArgumentException = "TPInvalidArgumentException";

class TPException : public std::exception {
 public:
  TPException(TPString name, TPString reason);

  const TPString& name() const { return name_; }
  const TPString& reason() const { return reason_; }
  /// "name: reason", as "%@" prints an exception.
  TPString description() const;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  TPString name_;
  TPString reason_;
  std::string what_;
};

[[noreturn]] void TPRaise(const char* name, const TPString& reason);

/// What "%@" prints for the exception being handled, whatever its type: a
/// TPException's name and reason, a system-library error's text,
/// "std::bad_alloc: out of memory", "std::exception: " and the text of
/// another standard exception. Only inside a catch block.
TPString TPDescriptionOfCurrentException();
