// SPDX-License-Identifier: MIT
// The request-section road: providers that describe their services in
// keyword text (a bundle's "services" file, an executable's section, or a
// whole plain file).
#pragma once

#include "entries/provider_file.h"

/// Reads the provider through its request text, adding one entry per
/// service. A provider whose path is longer than requestPathMaxLength is
/// passed over.
void obsoleteProcessFile(const ProviderFile& provider);
