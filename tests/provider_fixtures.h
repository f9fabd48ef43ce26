// SPDX-License-Identifier: MIT
// Small provider trees for end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "cache/cache_decoder.h"
#include "run_helper.h"

/// An application bundle whose Info.plist offers one service, named after
/// index, with a message, a port, a send type and a default menu item.
/// It has no executable file, so nothing in its entry depends on the tree's
/// location.
void addBundleProvider(const TempTree& tree, const std::string& directory, int index);

/// Bundles first..last-1 in ~/Library/Services.
void addBundleProviders(const TempTree& tree, int first, int last);

/// Bundles 0..count-1 and the cache a run installs from them: the old cache
/// of a test that changes the tree afterwards.
std::string installCacheOfBundles(const TempTree& tree, int count);

/// The cache file's bytes; fails the test when the cache breaks a rule of
/// the format.
std::string readValidCache(const TempTree& tree);

/// The installed cache, checked and decoded.
DecodedCache decodedCache(const TempTree& tree);

/// The messages of the cache's entries, in order.
std::vector<std::string> messages(const DecodedCache& cache);

/// A minimal ELF object with a ".text" section and, when given, a
/// "__services" section holding servicesText.
std::string elfWithSections(const std::string& servicesText = "");
