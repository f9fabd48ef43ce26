#include "driver/unique_name.h"

#include <cstdio>
#include <random>
#include <unistd.h>

std::string uniqueNameBeside(const std::string& path) {
  std::random_device device;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%08x%08x", static_cast<long>(::getpid()), device(), device());
  return path + suffix;
}
