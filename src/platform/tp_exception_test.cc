// SPDX-License-Identifier: MIT
#include "platform/tp_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/tr_error.h"

namespace {

// Each case raises one kind of exception and checks the description inside catch (...), the only
// place where a current exception exists.
TEST(TPDescriptionOfCurrentException, DescribesEveryKindOfException) {
  struct Case {
    std::function<void()> raise;
    const char* description;
  };
  const Case cases[] = {
      {[] { TPRaise(TPParseErrorException, TPString("line 3: unterminated string")); },
       "TPParseErrorException: line 3: unterminated string"},
      {[] { throw std::bad_alloc(); }, "std::bad_alloc: out of memory"},
      {[] { throw std::length_error("vector::_M_default_append"); }, "std::exception: vector::_M_default_append"},
      {[] { throw 42; }, "an exception of unknown type"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      // Reached only if the case returns without raising.
      ADD_FAILURE() << "nothing raised";
    } catch (...) {
      EXPECT_EQ(TPDescriptionOfCurrentException(), TPString(c.description));
    }
  }
  // The text of a TRError is not fixed here, so it is compared with the error's own what(), read
  // by rethrowing the same exception once more.
  try {
    _TRRaiseError(10000017, 1, 2);
  } catch (...) {
    TPString description = TPDescriptionOfCurrentException();
    try {
      throw;
    } catch (const TRError& error) {
      EXPECT_EQ(description, TPString::stringWithCString(error.what()));
    }
  }
}

}  // namespace
