// SPDX-License-Identifier: MIT
#include "fontmetrics/mapped_font_data.h"

#include <sys/sysmacros.h>
#include <cstring>
#include <string>

#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "storage/assertion_log.h"

namespace {

// Network file systems are given major device number 255. Linux device
// numbers are wider than 16 bits, so the major number is taken with major()
// rather than from the high byte.
constexpr unsigned networkVolumeMajor = 255;

int statFile(const char* path, struct stat* info) { return ::stat(path, info); }

}  // namespace

FontFileStatFunction fontFileStat = statFile;

void resetAfmUtils() { fontFileStat = statFile; }

bool isOnNetworkVolume(const struct stat& info) { return major(info.st_dev) == networkVolumeMajor; }

void fixNFSData(const char* path, vm_address_t* address, const vm_size_t* length, vm_size_t* regionSize) {
  struct stat info;
  if (fontFileStat(path, &info) != 0) {
    logAssertion("Couldn't stat file we just opened");
    return;
  }
  if (!isOnNetworkVolume(info)) return;

  vm_address_t copy = 0;
  if (vm_allocate(task_self_, &copy, *length, true) != KERN_SUCCESS) return;
  std::memcpy(reinterpret_cast<void*>(copy), reinterpret_cast<const void*>(*address), *length);
  vm_deallocate(task_self_, *address, *regionSize);
  *address = copy;
  *regionSize = *length;
}

std::optional<TPMutableData> safelyMappedMutableDataForFile(const TPString& path) {
  std::string cPath;
  try {
    cPath = TPFileManager::defaultManager().fileSystemRepresentationWithPath(path);
  } catch (const TPException&) {
    return std::nullopt;  // a name no file can have cannot be examined
  }
  // A NUL would end the name early and examine some other file.
  if (cPath.find('\0') != std::string::npos) return std::nullopt;

  struct stat info;
  if (fontFileStat(cPath.c_str(), &info) != 0) return std::nullopt;
  std::optional<TPData> contents;
  try {
    contents =
        isOnNetworkVolume(info) ? TPData::dataWithContentsOfFile(path) : TPData::dataWithContentsOfMappedFile(path);
  } catch (const TPException&) {
    return std::nullopt;  // too large to read into memory
  }
  if (!contents) return std::nullopt;
  return TPMutableData(std::move(*contents));
}
