// SPDX-License-Identifier: MIT
// The README's first run prints what the README shows.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

// The block of the README that follows the one that ends in command.
std::string blockAfter(const std::string& readme, const std::string& command) {
  // The fence right after the command closes the block that holds it, so the search lands on the
  // command's own code block and not on a mention of it elsewhere.
  std::size_t at = readme.find(command + "\n```\n");
  EXPECT_NE(at, std::string::npos) << command;
  if (at == std::string::npos) return "";
  // Starts past the command, its newline and the four-character fence (size + 5), so the next
  // fence found opens the output block. For a 40-character command found at 100, the search starts
  // at 145.
  std::size_t start = readme.find("```\n", at + command.size() + 5);
  EXPECT_NE(start, std::string::npos) << command;
  if (start == std::string::npos) return "";
  // Steps over the opening fence and its newline so the block starts at its first line of output.
  start += 4;
  std::size_t end = readme.find("```\n", start);
  EXPECT_NE(end, std::string::npos) << command;
  // With no closing fence, npos as the count takes the rest of the readme. The expectation above
  // has already failed by then.
  return readme.substr(start, end == std::string::npos ? end : end - start);
}

TEST(ReadmeExample, TheDumpAndTheExplanationOfTheExampleTreeAreTheOnesTheReadmeShows) {
  std::string readme = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/README.md");
  struct Case {
    std::string command, program;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"build/offerscan -d examples/Services", OFFERSCAN_BINARY, {"-d", "examples/Services"}},
      {"build/offerscan-inspect --explain examples/Services",
       OFFERSCAN_INSPECT_BINARY,
       {"--explain", "examples/Services"}},
  };
  for (const Case& c : cases) {
    TempTree tree;  // an empty HOME and TARN_ROOT, as the README's command has
    RunOptions options;
    // Runs from the source directory so the relative paths in the README's commands, such as
    // examples/Services, resolve as they do there.
    options.workingDirectory = OFFERSCAN_SOURCE_DIR;
    options.program = c.program;
    RunResult run = runOfferscanBinary(tree, c.arguments, options);
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_EQ(run.err, "") << c.command;
    // Output must match the README's block byte for byte, trailing newline included.
    EXPECT_EQ(run.out, blockAfter(readme, c.command)) << c.command;
  }
}

TEST(ReadmeExample, TheLibraryExampleIsTheFileTheSuiteBuilds) {
  std::string readme = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/README.md");
  std::string example = readFile(std::string(OFFERSCAN_SOURCE_DIR) + "/examples/services_menu.c");
  ASSERT_NE(example, "");
  // The whole example file, ending newline included, must appear in a block fenced as C.
  EXPECT_NE(readme.find("```c\n" + example + "```\n"), std::string::npos);
}

}  // namespace
