// SPDX-License-Identifier: MIT
// processRequestData: the search over every provider, then the assembly of
// the cache image from what it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "entries/run_state.h"
#include "platform/tp_data.h"
#include "platform/tp_string.h"

/// The providers the platform itself offers; none on this system.
std::vector<TPString> searchForPlatformServiceProviders();

/// Searches the providers and appends the finished cache image, in the
/// file's byte order, to imageBuffer (nothing when no entry was found);
/// prints the image first when printContent is set.
void processRequestData(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                        const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders,
                        TPMutableData& imageBuffer, bool printContent);
