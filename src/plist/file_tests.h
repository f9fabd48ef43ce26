// Small file tests that the provider readers share.
#pragma once

/// True when the file at path (the file system's representation) can be
/// started: executable, a regular file of more than one byte, and either a
/// script ("#!") or an object file with a text section.
bool isRunnable(const char* path);
