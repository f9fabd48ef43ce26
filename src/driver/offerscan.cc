// SPDX-License-Identifier: MIT
// offerscan: builds the user's service cache.
#include <cstdio>
#include <cstdlib>

#include "driver/run.h"
#include "platform/tp_process.h"

int main(int argc, char** argv) {
  TPProcessInfo::processInfo().setArguments(argc, argv);
  int status = runOfferscan(TPProcessInfo::processInfo().arguments());
  std::fflush(stdout);
  std::exit(status);
}
