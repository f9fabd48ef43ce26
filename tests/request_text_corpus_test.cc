// SPDX-License-Identifier: MIT
// Replays the request-text fuzzing seeds through the fuzz target's harness.
// A seed named "entries-<n>-" must give exactly n accepted entries.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>

#include "../fuzz/request_text_harness.h"
#include "run_helper.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, RequestTextSeeds) {
  TempTree tree;
  std::string providerDir = tree.mkdir("Provider.app");
  makeRequestFuzzProvider(providerDir);
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(OFFERSCAN_SOURCE_DIR) / "fuzz/corpus/request_text")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    int accepted = fuzzRequestText(readFile(file.string()), providerDir.c_str());
    std::string name = file.filename().string();
    if (name.rfind("entries-", 0) == 0) {
      EXPECT_EQ(accepted, std::stoi(name.substr(8)));
    }
  }
}

}  // namespace
