// SPDX-License-Identifier: MIT
// The library's messages: formatted into the caller's buffer, which may be
// absent or empty.
#pragma once

#include <cstddef>

/// Writes the formatted message into message (size bytes, always ended by a
/// NUL); nothing when message is null or size is 0.
void reportMessage(char* message, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
