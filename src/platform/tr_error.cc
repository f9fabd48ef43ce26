// SPDX-License-Identifier: MIT
#include "platform/tr_error.h"

// The message names only the code; data1 and data2 reach a handler through their accessors.
TRError::TRError(int code, uintptr_t data1, uintptr_t data2)
    : code_(code), data1_(data1), data2_(data2), what_("TRError: error " + std::to_string(code)) {}

void _TRRaiseError(int code, uintptr_t data1, uintptr_t data2) { throw TRError(code, data1, data2); }
