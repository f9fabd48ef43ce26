// SPDX-License-Identifier: MIT
// offerscan-inspect: checks, prints and explains the service cache.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "inspect/inspector.h"

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = runInspector(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    // Every mode is bounded; this is a machine already out of memory.
    std::fflush(stdout);
    std::fputs("offerscan-inspect: out of memory.\n", stderr);
  }
  // Output lost on a full disk or a closed pipe must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("offerscan-inspect: error writing standard output.\n", stderr);
    status = 1;
  }
  std::exit(status);
}
