// SPDX-License-Identifier: MIT
// offerscan with one call of the system-call table failing: every listing
// of a directory (getdents64), or every read of a file (pread), whose path
// ends with SUFFIX fails with the error numbered ERRNO. A disk's I/O error
// on demand. A test tool: never installed.
//
// usage: offerscan_faulty getdents64|pread ERRNO SUFFIX [offerscan arguments ...]
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/tp_system_calls.h"

namespace {

TPSystemCalls real;
int error = 0;
std::string suffix;

bool failsOn(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length < 0) return false;
  std::string path(target, static_cast<std::size_t>(length));
  if (!path.ends_with(suffix)) return false;
  errno = error;
  return true;
}

ssize_t faultyGetdents(int fd, void* buffer, std::size_t length) {
  return failsOn(fd) ? -1 : real.getdents64(fd, buffer, length);
}

ssize_t faultyPread(int fd, void* buffer, std::size_t length, off_t offset) {
  return failsOn(fd) ? -1 : real.pread(fd, buffer, length, offset);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: offerscan_faulty getdents64|pread ERRNO SUFFIX [offerscan arguments ...]\n");
    return 2;
  }
  real = TPSystemCallTable();
  error = std::atoi(argv[2]);
  suffix = argv[3];
  if (std::strcmp(argv[1], "getdents64") == 0) {
    TPSystemCallTable().getdents64 = faultyGetdents;
  } else if (std::strcmp(argv[1], "pread") == 0) {
    TPSystemCallTable().pread = faultyPread;
  } else {
    return 2;
  }
  std::vector<TPString> arguments = {TPString::stringWithCString(argv[0])};
  for (int i = 4; i < argc; ++i) arguments.push_back(TPString::stringWithCString(argv[i]));
  int status = runOfferscan(arguments);
  std::fflush(stdout);
  std::exit(status);
}
