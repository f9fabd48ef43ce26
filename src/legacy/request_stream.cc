// SPDX-License-Identifier: MIT
#include "legacy/request_stream.h"

#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "entries/file_tests.h"
#include "entries/search_report.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"
#include "platform/tr_object_sections.h"

namespace {

// ".app" exactly, or anything that shares its first seven characters with
// ".service" (".services" and the like were written by older tools).
bool isRequestBundleExtension(const char* extension) {
  return std::strcmp(extension, ".app") == 0 || std::strncmp(extension, ".service", 7) == 0;
}

// Opening a pipe or a device to look for sections or text would wait on it,
// or read what is no file; only regular files are read.
bool pathIsRegularFile(const char* path) {
  struct stat status;
  return TPAnchoredStat(path, &status, true) == 0 && S_ISREG(status.st_mode);
}

bool fits(const std::string& path) { return path.size() < requestPathBufferSize; }

TRMemoryStream* openBundleServices(const char* path, bool* isBundle, bool* providerRunnable, const char** route) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || !isRequestBundleExtension(dot)) return nullptr;
  std::string servicesPath = std::string(path) + "/services";
  if (!fits(servicesPath)) return nullptr;

  // The bundle's executable: its last component without the extension, inside
  // it ("/x/Mail.app" has "/x/Mail.app/Mail").
  const char* slash = std::strrchr(path, '/');
  std::string executable;
  if (slash != nullptr) {
    executable = std::string(path) + slash;
    executable.erase(executable.rfind('.'));
    if (!fits(executable)) return nullptr;
  }

  if (!pathIsRegularFile(servicesPath.c_str())) return nullptr;
  TRMemoryStream* stream = TRMapFile(servicesPath.c_str(), TR_READONLY);
  if (stream == nullptr) return nullptr;
  if (slash == nullptr) {
    *providerRunnable = false;
  } else {
    // A bundle without its executable does not count against its services.
    *providerRunnable = TPAnchoredAccess(executable.c_str(), F_OK) != 0 || isRunnable(executable.c_str());
  }
  if (isBundle != nullptr) *isBundle = true;
  if (route != nullptr) *route = routeBundleServicesFile;
  return stream;
}

}  // namespace

TRMemoryStream* openStreamOnServices(char* path, bool* isBundle, bool* providerRunnable, const char** route,
                                     const TPRegularFile* opened) {
  if (isBundle != nullptr) *isBundle = false;
  *providerRunnable = true;
  std::optional<TPRegularFile> own;
  const TPRegularFile* file = opened;
  if (file == nullptr) {
    // One examination tells a bundle from a regular file (links followed).
    struct stat status;
    bool found = TPAnchoredStat(path, &status, true) == 0;
    if (found && S_ISDIR(status.st_mode)) return openBundleServices(path, isBundle, providerRunnable, route);
    if (found && S_ISREG(status.st_mode)) own = TPRegularFile::openAtPath(TPString::stringWithCString(path));
    if (own) file = &*own;
  }

  // One open of the file for both sections and the text; of an object file
  // only the headers and the section are read.
  TRMemoryStream* stream = file ? TRGetStreamOnSectionOfFile(*file, "__ICON", "__request") : nullptr;
  if (stream == nullptr && file) stream = TRGetStreamOnSectionOfFile(*file, "__ICON", "__services");
  if (stream != nullptr) {
    *providerRunnable = true;
    if (route != nullptr) *route = routeObjectFileSection;
    return stream;
  }

  // An executable inside an application bundle without a section of its own
  // is described by its bundle.
  char* slash = std::strrchr(path, '/');
  if (slash != nullptr && slash - path >= 4 && std::strncmp(slash - 4, ".app", 4) == 0) {
    *slash = '\0';
    return openStreamOnServices(path, isBundle, providerRunnable, route);
  }

  stream = file ? TRMapOpenFile(*file) : nullptr;
  *providerRunnable = true;
  if (stream != nullptr && route != nullptr) *route = routePlainFile;
  return stream;
}
