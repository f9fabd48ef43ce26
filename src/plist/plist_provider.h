// SPDX-License-Identifier: MIT
// The property-list route for one provider: its services property list
// found, checked for shape, and each service dictionary turned into an
// entry.
#pragma once

#include "entries/provider_file.h"

/// Reads the provider through its services property list, adding one entry
/// per service, and returns true; false when it has none (or one that does
/// not parse), so that the request text is tried. A list that is not an
/// array, or holds an element that is not a dictionary, skips the provider
/// with a message. A malformed list value ends the run (RunAborted) after
/// its message and a line naming the provider. A file too large to read
/// raises TPFileTooLarge.
bool processPropertyListProvider(const ProviderFile& provider);
