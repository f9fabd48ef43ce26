// A whole request text cut into service entries.
#pragma once

#include <cstddef>

/// Reads the request text of length bytes at data (it ends there or at its
/// first NUL) entry by entry and hands each entry to addNewEntry with
/// providerRunnable. providerDir is passed on to getAttribute.
void processRequestText(const char* data, std::size_t length, const char* providerDir, bool providerRunnable);
