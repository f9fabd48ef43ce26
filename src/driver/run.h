// SPDX-License-Identifier: MIT
// One run of the program, from the command line to the installed cache.
#pragma once

#include <optional>
#include <vector>

#include "platform/tp_data.h"
#include "platform/tp_string.h"

/// Paths of one run, formed from the user services directory.
struct RunPaths {
  TPString servicesDirectory;
  TPString lockPath;
  TPString applicationListPath;
  TPString cachePath;
};

RunPaths runPathsFor(const TPString& servicesDirectory);

/// The application list's bytes; none when it is missing, unreadable or no
/// regular file.
std::optional<TPData> readApplicationList(const RunPaths& paths);

/// Runs the program on its argument vector (program name first) and returns
/// the exit status.
int runOfferscan(const std::vector<TPString>& arguments);
