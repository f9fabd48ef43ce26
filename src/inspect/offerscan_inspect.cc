// offerscan-inspect: checks, prints and explains the service cache.
#include <cstdio>
#include <cstdlib>

#include "inspect/inspector.h"

int main(int argc, char** argv) {
  int status = runInspector(std::vector<std::string>(argv, argv + argc));
  std::fflush(stdout);
  std::exit(status);
}
