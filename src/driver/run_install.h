// SPDX-License-Identifier: MIT
// The installation of the finished image as the cache file.
#pragma once

#include "driver/run.h"
#include "platform/tp_data.h"

/// Writes the image into a file of the services directory that only this
/// run has open and no other run can reach by name while it is written,
/// flushes it, and renames it onto the cache path in one step, replacing the
/// old cache; then flushes the directory. Returns 0 once the new cache is in
/// place; else 1 with the old cache untouched and a message logged: "could
/// not create cache file." when a step fails, or that the lock was taken
/// over when another run took this run's lock meanwhile. The lock stays for
/// the caller to release.
int installCache(const TPMutableData& image, const RunPaths& paths);
