// SPDX-License-Identifier: MIT
#include "driver/command_line.h"

#include <algorithm>
#include <cstdio>

#include "offerscan_version.h"
#include "platform/tp_format.h"

bool debug = false;
bool verbose = false;
std::vector<TPString> extraSearchPaths;

const char* const usageText =
    "usage: offerscan [ -vd ] [ dir1 dir2 ... ] \n"
    "-v    verbose (print out service info)\n"
    "-d    debug (print out service info but do not update user's service info)\n"
    "-h  This message.\n"
    "--help  This message.\n"
    "--version  Print the version.";

namespace {

// Removes every argument equal to option; true when there was one.
bool takeOption(std::vector<TPString>& arguments, const char* option) {
  // std::erase returns how many copies it removed, so a repeated option is removed entirely and
  // still counts once.
  return std::erase(arguments, TPString(option)) > 0;
}

}  // namespace

// The scan starts after the program name and covers every argument, so "-d --help" or a directory
// before "--version" still ends the run here.
bool processCmdLineArgs(const std::vector<TPString>& arguments) {
  // The first of them decides, before anything else happens.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == TPString("--version")) {
      std::printf("offerscan %s\n", OFFERSCAN_VERSION);
      return true;
    }
    if (arguments[i] == TPString("-h") || arguments[i] == TPString("--help")) {
      TPLog("%s", usageText);
      return true;
    }
  }
  // std::min keeps begin() + 1 inside an empty vector; whatever the two calls below leave, unknown
  // options included, becomes a search directory.
  extraSearchPaths.assign(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end());
  // Options may stand anywhere among the directories; only the exact arguments "-d" and "-v" are
  // recognised.
  if (takeOption(extraSearchPaths, "-d")) debug = true;
  if (takeOption(extraSearchPaths, "-v")) verbose = true;
  return false;
}

void resetCommandLine() {
  debug = false;
  verbose = false;
  extraSearchPaths.clear();
}
