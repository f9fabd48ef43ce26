#include "plist/services_plist.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/request_data.h"
#include "driver/search_report.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_property_list.h"
#include "platform/tp_text_file.h"
#include "plist/file_tests.h"

namespace {

constexpr int braceScanLimit = 1024;

// Opens a regular file for reading without ever blocking (a named pipe in a
// search directory must not hang the run).
FILE* openRegularFile(const TPString& path) {
  int fd = ::open(path.fileSystemRepresentation().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  FILE* file = nullptr;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return file;
}

bool hasBraceNearStart(FILE* file) {
  for (int read = 0; read < braceScanLimit; ++read) {
    int c = std::fgetc(file);
    if (c == EOF) return false;
    if (c == '{') return true;
  }
  return false;
}

}  // namespace

TPObjectRef servicesPLForFile(const TPString& path, bool& runnable) {
  runnable = true;
  if (isADirectory(path)) {
    TPString defaultExecutable =
        path.stringByAppendingPathComponent(path.lastPathComponent().stringByDeletingPathExtension());
    return servicesPLForBundlePath(TPBundle::bundleWithPath(path), defaultExecutable, runnable);
  }
  if (path.rangeOfString(".app/").found()) {
    return servicesPLForBundlePath(TPBundle::bundleWithPath(path.stringByDeletingLastPathComponent()), path,
                                   runnable);
  }
  if (inServicesDir) {
    if (TPObjectRef dictionary = dictPLForFile(path)) return dictionary->asDictionary()->objectForKey("TPServices");
  }
  return nullptr;
}

TPObjectRef servicesPLForBundlePath(const std::optional<TPBundle>& bundle, const TPString& defaultExecutable,
                                    bool& runnable) {
  if (!bundle) return nullptr;
  TPObjectRef info = bundle->infoDictionary();
  const TPDictionary* infoDictionary = info ? info->asDictionary() : nullptr;
  if (infoDictionary == nullptr) return nullptr;
  TPObjectRef services = infoDictionary->objectForKey("TPServices");
  if (!services) return nullptr;

  runnable = true;
  TPString executable = defaultExecutable;
  if (TPObjectRef name = infoDictionary->objectForKey("TPExecutable")) {
    executable = bundle->bundlePath().stringByAppendingPathComponent(name->stringValue());
  }
  executable = mungePathForEXE(executable);
  if (TPFileManager::defaultManager().fileExistsAtPath(executable) &&
      !isRunnable(executable.fileSystemRepresentation().c_str())) {
    runnable = false;
  }
  return services;
}

TPObjectRef dictPLForFile(const TPString& path) {
  FILE* file = openRegularFile(path);
  if (file == nullptr) return nullptr;
  TPObjectRef result;
  if (hasBraceNearStart(file)) {
    try {
      if (std::optional<TPString> text = TPStringWithContentsOfFile(path)) result = TPPropertyListFromString(*text);
    } catch (const TPException&) {
      result = nullptr;  // a file that does not parse is no property list
    }
  }
  std::fclose(file);
  if (result && !result->isDictionary()) {
    TPLog("Property list '%@' should be a dictionary.", path);
    reportFileSkipped(path, "the property list is not a dictionary");
    return nullptr;
  }
  return result;
}
