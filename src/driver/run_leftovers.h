// SPDX-License-Identifier: MIT
// The names that runs killed in their last moments leave in the services
// directory: an image not yet renamed onto the cache, a lock moved aside.
#pragma once

#include "driver/run.h"

/// Removes the files beside the cache and the lock whose names are of the
/// form a run gives its own files (the cache's or the lock's name, ".", a
/// process id, "-" and 16 hexadecimal digits) and whose process no longer
/// exists. Called while this run holds the lock. With verbose, says what it
/// removed.
void removeLeftovers(const RunPaths& paths, bool verbose);
