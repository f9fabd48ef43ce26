// SPDX-License-Identifier: MIT
// The system calls that look a path up from the anchor it lies below, for
// the platform's own file operations only: the program asks the file
// manager (TPFileManager) and opens files through TPRegularFile.
#pragma once

#include <sys/stat.h>
#include <cstdint>

/// open(2) with flags (no file is created).
int TPAnchoredOpen(const char* path, int flags);
/// stat(2) when followLink, else lstat(2).
int TPAnchoredStat(const char* path, struct stat* info, bool followLink);
/// access(2) (real user and group).
int TPAnchoredAccess(const char* path, int mode);
/// How many lookups started from an anchor since the last reset.
uint64_t TPAnchoredLookupCount();
