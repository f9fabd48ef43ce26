// SPDX-License-Identifier: MIT
// Replays every fuzzing seed through the same harness the fuzz targets use,
// so that ordinary builds exercise the corpora too. Seeds named "ok-" must
// parse and "bad-" must raise a parse error; object files named "section-"
// must give their "__services" section and "none-" must give no section;
// caches named "ok-" must open and "bad-" must be refused; locale inputs
// named "names-<n>-" must give n names.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include "../fuzz/cache_reader_harness.h"
#include "../fuzz/fuzz_harness.h"
#include "../fuzz/locale_languages_harness.h"
#include "run_helper.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> seeds(const std::string& target) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(OFFERSCAN_SOURCE_DIR) / "fuzz/corpus" / target)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool hasPrefix(const fs::path& file, const char* prefix) { return file.filename().string().rfind(prefix, 0) == 0; }

void replayText(const std::string& target, bool stringsFile) {
  std::vector<fs::path> files = seeds(target);
  ASSERT_FALSE(files.empty()) << target;
  for (const fs::path& file : files) {
    FuzzOutcome outcome = fuzzPropertyListText(readFile(file.string()), stringsFile);
    if (hasPrefix(file, "ok-")) {
      EXPECT_EQ(outcome, FuzzOutcome::parsed) << file;
    }
    if (hasPrefix(file, "bad-")) {
      EXPECT_EQ(outcome, FuzzOutcome::parseError) << file;
    }
  }
}

TEST(FuzzCorpus, PropertyListSeeds) { replayText("property_list", false); }

TEST(FuzzCorpus, StringsFileSeeds) { replayText("strings_file", true); }

TEST(FuzzCorpus, ObjectFileSeeds) {
  std::vector<fs::path> files = seeds("object_file");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::string bytes = readFile(file.string());
    int found = fuzzObjectFile(bytes);
    bool services = TRFindObjectFileSection(bytes, "__ICON", "__services").has_value();
    if (hasPrefix(file, "section-")) {
      EXPECT_TRUE(services) << file;
    }
    if (hasPrefix(file, "none-")) {
      EXPECT_EQ(found, 0) << file;
    }
  }
}

TEST(FuzzCorpus, CacheReaderSeeds) {
  std::vector<fs::path> files = seeds("cache_reader");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    bool opened = fuzzCacheReader(readFile(file.string()));
    if (hasPrefix(file, "ok-")) {
      EXPECT_TRUE(opened) << file;
    }
    if (hasPrefix(file, "bad-")) {
      EXPECT_FALSE(opened) << file;
    }
  }
}

TEST(FuzzCorpus, LocaleLanguagesSeeds) {
  std::vector<fs::path> files = seeds("locale_languages");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    ASSERT_TRUE(hasPrefix(file, "names-")) << file;
    std::size_t expected = std::stoul(name.substr(6));
    EXPECT_EQ(fuzzLocaleLanguages(readFile(file.string())), expected) << file;
  }
}

}  // namespace
