// SPDX-License-Identifier: MIT
// The lines of a run-level failure of a system call: the line that names
// the failure, then where it happened and the system's word for it.
#pragma once

#include <string>

/// Logs "offerscan: <path>: <the system's text for error>.".
void logSystemError(const std::string& path, int error);

/// Logs line, then the line of logSystemError.
void logSystemFailure(const char* line, const std::string& path, int error);
