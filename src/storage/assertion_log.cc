// SPDX-License-Identifier: MIT
#include "storage/assertion_log.h"

#include "platform/tp_format.h"
#include "platform/tp_string.h"

// The message is wrapped in a TPString to fill the %@ slot.
void logAssertion(const char* problem) { TPLog("Assertion failed: %@\n", TPString(problem)); }
