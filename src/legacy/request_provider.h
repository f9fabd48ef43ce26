// SPDX-License-Identifier: MIT
// The request-section road: providers that describe their services in
// keyword text (a bundle's "services" file, an executable's section, or a
// whole plain file).
#pragma once

#include "platform/tp_regular_file.h"

/// Reads the provider at path (the file system's representation) through
/// its request text, adding one entry per service. opened (optional) is the
/// regular file at path, opened already by an earlier reading of the
/// provider: it is read again rather than opened again.
void obsoleteProcessFile(const char* path, const TPRegularFile* opened = nullptr);
