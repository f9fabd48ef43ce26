// SPDX-License-Identifier: MIT
#include "driver/unique_name.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

// Each name is the path plus "." plus the process id and sixteen hex digits.
std::string uniqueNameBeside(const std::string& path) {
  static uint64_t made = 0;  // names this process made: never twice the same
  uint64_t bits = 0;
  // When getrandom cannot fill all eight bytes without waiting, the bits come from the clock:
  // seconds shifted left 30 bits, xored with nanoseconds, which stay below 2^30.
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<uint64_t>(now.tv_sec) << 30 ^ static_cast<uint64_t>(now.tv_nsec);
  }
  char suffix[64];
  // Adding the counter gives the same bits a different name on each call; for example, pid 42,
  // bits 0x10 and made 0 give ".42-0000000000000010".
  std::snprintf(suffix, sizeof suffix, ".%ld-%016" PRIx64, static_cast<long>(::getpid()), bits + made++);
  return path + suffix;
}
