// SPDX-License-Identifier: MIT
// A whole request text cut into service entries.
#pragma once

#include <cstddef>

#include "entries/service_entry.h"

/// Where finished entries go: addNewEntry, or a test's recorder.
using RequestEntrySink = int (*)(TRRMEntry* entry, bool providerRunnable);

/// Reads the request text of length bytes at data (it ends there or at its
/// first NUL) entry by entry and hands each entry, with providerRunnable, to
/// sink. providerDir is passed on to getAttribute.
void processRequestText(const char* data, std::size_t length, const char* providerDir, bool providerRunnable,
                        RequestEntrySink sink = addNewEntry);
