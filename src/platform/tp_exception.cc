#include "platform/tp_exception.h"

TPException::TPException(TPString name, TPString reason)
    : name_(std::move(name)), reason_(std::move(reason)), what_(description().displayBytes()) {}

TPString TPException::description() const {
  return name_.stringByAppendingString(TPString(": ")).stringByAppendingString(reason_);
}

void TPRaise(const char* name, const TPString& reason) { throw TPException(TPString(name), reason); }
