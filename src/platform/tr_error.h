// SPDX-License-Identifier: MIT
// Errors of the system library: a code and two data words, raised as a C++
// exception. A handler is a try/catch that sees the three and may raise again.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class TRError : public std::exception {
 public:
  TRError(int code, uintptr_t data1, uintptr_t data2);

  int code() const { return code_; }
  uintptr_t data1() const { return data1_; }
  uintptr_t data2() const { return data2_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  uintptr_t data1_;
  uintptr_t data2_;
  std::string what_;
};

[[noreturn]] void _TRRaiseError(int code, uintptr_t data1, uintptr_t data2);
