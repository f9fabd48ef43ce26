// SPDX-License-Identifier: MIT
#include "provider_fixtures.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "cache/cache_check.h"
#include "object_file_builder.h"

// The bundle holds only an Info.plist. Its second send type is "Type" plus index % 3, so bundles 0
// and 3, for example, have the same send types.
void addBundleProvider(const TempTree& tree, const std::string& directory, int index) {
  std::string n = std::to_string(index);
  tree.write(directory + "/Provider" + n + ".app/Info.plist",
             "{\n  TPServices = (\n    {\n      TPMessage = service" + n + ";\n      TPPortName = Port" + n +
                 ";\n      TPSendTypes = (TPStringPboardType, \"Type" + std::to_string(index % 3) +
                 "\");\n      TPMenuItem = { default = \"Item " + n + "\"; };\n    }\n  );\n}\n");
}

void addBundleProviders(const TempTree& tree, int first, int last) {
  for (int i = first; i < last; ++i) addBundleProvider(tree, "home/Library/Services", i);
}

// A failed run fails the test without stopping it, and the installed cache is still read and
// checked.
std::string installCacheOfBundles(const TempTree& tree, int count) {
  addBundleProviders(tree, 0, count);
  EXPECT_EQ(runOfferscanBinary(tree, {}).status, 0);
  return readValidCache(tree);
}

// When the checker finds a problem, the test fails with that rule and its byte offset, but the
// bytes are still returned.
std::string readValidCache(const TempTree& tree) {
  std::string cache = readFile(tree.cachePath());
  std::optional<CacheProblem> problem =
      checkCacheImage(std::span(reinterpret_cast<const uint8_t*>(cache.data()), cache.size()));
  EXPECT_FALSE(problem.has_value()) << problem->rule << " at byte " << problem->offset;
  return cache;
}

DecodedCache decodedCache(const TempTree& tree) {
  std::string cache = readValidCache(tree);
  return decodeCache(std::span(reinterpret_cast<const uint8_t*>(cache.data()), cache.size()));
}

std::vector<std::string> messages(const DecodedCache& cache) {
  std::vector<std::string> names;
  for (const DecodedEntry& e : cache.entries) names.push_back(e.message);
  return names;
}

std::string elfWithSections(const std::string& servicesText) {
  // The .text section holds the single byte 0xC3.
  std::vector<TestSection> sections = {{"", ".text", std::string("\xc3", 1)}};
  if (!servicesText.empty()) sections.push_back({"", "__services", servicesText});
  return buildELF(true, false, sections).bytes;
}
