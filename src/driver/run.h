// One run of the program, from the command line to the installed cache.
#pragma once

#include <vector>

#include "platform/tp_string.h"

/// Paths of one run, formed from the user services directory.
struct RunPaths {
  TPString servicesDirectory;
  TPString lockPath;
  TPString applicationListPath;
  TPString cachePath;
};

RunPaths runPathsFor(const TPString& servicesDirectory);

/// Runs the program on its argument vector (program name first) and returns
/// the exit status.
int runOfferscan(const std::vector<TPString>& arguments);
