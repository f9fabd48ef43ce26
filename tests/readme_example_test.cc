// The README's first run prints what the README shows.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

TEST(ReadmeExample, TheDumpOfTheExampleTreeIsTheOneTheReadmeShows) {
  std::string readme = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/README.md");
  const std::string command = "build/offerscan -d examples/Services\n```\n";
  std::size_t at = readme.find(command);
  ASSERT_NE(at, std::string::npos);
  std::size_t start = readme.find("```\n", at + command.size());
  ASSERT_NE(start, std::string::npos);
  start += 4;
  std::size_t end = readme.find("```\n", start);
  ASSERT_NE(end, std::string::npos);

  TempTree tree;  // an empty HOME and TARN_ROOT, as the README's command has
  RunOptions options;
  options.workingDirectory = OFFERSCAN_SOURCE_DIR;
  RunResult run = runOfferscanBinary(tree, {"-d", "examples/Services"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, readme.substr(start, end - start));
}

TEST(ReadmeExample, TheLibraryExampleIsTheFileTheSuiteBuilds) {
  std::string readme = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/README.md");
  std::string example = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/examples/services_menu.c");
  ASSERT_NE(example, "");
  EXPECT_NE(readme.find("```c\n" + example + "```\n"), std::string::npos);
}

}  // namespace
