// SPDX-License-Identifier: MIT
#include "cache/offercache_report.h"

#include <cstdarg>
#include <cstdio>

void reportMessage(char* message, std::size_t size, const char* format, ...) {
  if (message == nullptr || size == 0) return;
  va_list arguments;
  va_start(arguments, format);
  // A message longer than size-1 bytes is cut there; vsnprintf still ends it with a NUL.
  std::vsnprintf(message, size, format, arguments);
  va_end(arguments);
}
