// SPDX-License-Identifier: MIT
#include "platform/tp_exception.h"

#include <new>

#include "platform/tr_error.h"

// name_ and reason_ are declared before what_, so they are set before description() reads them;
// what_ keeps its own bytes, so what() stays valid as long as the exception lives.
TPException::TPException(TPString name, TPString reason)
    : name_(std::move(name)), reason_(std::move(reason)), what_(description().displayBytes()) {}

TPString TPException::description() const {
  return name_.stringByAppendingString(TPString(": ")).stringByAppendingString(reason_);
}

void TPRaise(const char* name, const TPString& reason) { throw TPException(TPString(name), reason); }

TPString TPDescriptionOfCurrentException() {
  try {
    // Rethrows the exception being handled so that the clauses below sort it by type; without one
    // being handled, this calls std::terminate.
    throw;
  } catch (const TPException& exception) {
    return exception.description();
  } catch (const TRError& error) {
    // Its text is given as it stands, without the "std::exception: " prefix.
    return TPString::stringWithCString(error.what());
  } catch (const std::bad_alloc&) {
    // Must come before the std::exception clause, which would otherwise catch bad_alloc first.
    return TPString("std::bad_alloc: out of memory");
  } catch (const std::exception& exception) {
    return TPString("std::exception: ").stringByAppendingString(TPString::stringWithCString(exception.what()));
  } catch (...) {
    return TPString("an exception of unknown type");
  }
}
