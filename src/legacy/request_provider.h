// SPDX-License-Identifier: MIT
// The request-section road: providers that describe their services in
// keyword text (a bundle's "services" file, an executable's section, or a
// whole plain file).
#pragma once

/// Reads the provider at path (the file system's representation) through
/// its request text, adding one entry per service.
void obsoleteProcessFile(const char* path);
