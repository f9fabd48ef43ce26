// SPDX-License-Identifier: MIT
// The run's options, read from the command line before anything else.
#pragma once

#include <vector>

#include "platform/tp_string.h"

/// "-d": print the cache content, take no lock, write nothing.
extern bool debug;
/// "-v": print the cache content and install the cache as usual.
extern bool verbose;
/// Every argument after the program name that is not "-d" or "-v".
extern std::vector<TPString> extraSearchPaths;

extern const char* const usageText;

/// Sets debug, verbose and extraSearchPaths from the argument vector (program
/// name first). Returns true when "-h", "--help" or "--version" was given (the
/// first of them counts): the usage text has been logged, or the version
/// printed on standard output, and the run must end with status 0.
bool processCmdLineArgs(const std::vector<TPString>& arguments);

/// Puts the options back to their start state.
void resetCommandLine();
