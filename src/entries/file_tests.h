// SPDX-License-Identifier: MIT
// Small file tests that the provider readers share.
#pragma once

#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"

/// True when path, following symbolic links, names a directory.
bool isADirectory(const TPString& path);
/// path when a file exists there; else path with the extension "exe" when
/// that exists; else path. exists (optional) is set to whether a file
/// existed at the path returned.
TPString mungePathForEXE(const TPString& path, bool* exists = nullptr);
/// True when the file at path (the file system's representation) can be
/// started: executable, a regular file of more than one byte, and either a
/// script ("#!") or an object file with a text section. Judged once per
/// path until resetFileTests.
bool isRunnable(const char* path);
/// Judges the open file as isRunnable judges its path, and remembers the
/// answer for that path: a tool read for its request section is not opened
/// again when its services name it as their executable.
void judgeRunnableFile(const TPRegularFile& file);
/// Forgets what isRunnable judged (a new run starts afresh).
void resetFileTests();
