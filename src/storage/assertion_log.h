// SPDX-License-Identifier: MIT
// Consistency problems are logged, never raised: the operation goes on.
#pragma once

/// Logs "Assertion failed: <problem>" and a line break.
void logAssertion(const char* problem);
