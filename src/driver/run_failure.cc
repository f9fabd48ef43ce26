// SPDX-License-Identifier: MIT
#include "driver/run_failure.h"

#include <cstring>

#include "platform/tp_format.h"

// Turns an errno value into the system's text with strerror and ends the line with a period.
void logSystemError(const std::string& path, int error) {
  TPLog("offerscan: %s: %s.", path.c_str(), std::strerror(error));
}

void logSystemFailure(const char* line, const std::string& path, int error) {
  // Passing line through "%s" prints any percent sign in it as it stands.
  TPLog("%s", line);
  logSystemError(path, error);
}
