// SPDX-License-Identifier: MIT
// The search over every provider: the application list, the platform's
// providers, the search directories and the command-line directories, each
// provider sent down the property-list or the request-text route.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/tp_file_manager.h"
#include "platform/tp_string.h"

/// Walks every provider in search order; entries go to the entry table.
void searchProviders(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                     const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders);

/// Processes every name of one directory, one level deep, skipping names
/// that begin with "."; an exception skips only the provider that raised it.
/// False when the directory cannot be listed (missing, not a directory,
/// unreadable).
bool processDirectory(const TPString& directory);

/// Processes one provider: examines and opens it once (openProvider, with the
/// kind a directory listing gave, if any) and reads it through its services
/// property list, else its request text.
void processFile(const TPString& path, std::optional<TPFileType> listedType = std::nullopt);
