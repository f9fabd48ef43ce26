// SPDX-License-Identifier: MIT
#include "legacy/request_stream.h"

#include <cstring>
#include <string>

#include "entries/file_tests.h"
#include "entries/search_report.h"
#include "platform/tp_file_manager.h"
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
bool pathIsRegularFile(const char* path) { return TPFileManager::defaultManager().isRegularFileAtPath(path); }

bool pathExists(const char* path) { return TPFileManager::defaultManager().fileExistsAtPath(path); }

bool fits(const std::string& path) { return path.size() <= requestPathMaxLength; }

// The directory that holds path, or path itself when it names none.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

RequestText openBundleServices(const std::string& path) {
  RequestText found;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || !isRequestBundleExtension(path.c_str() + dot)) return found;
  std::string servicesPath = path + "/services";
  if (!fits(servicesPath)) return found;

  // The bundle's executable: its last component without the extension, inside
  // it ("/x/Mail.app" has "/x/Mail.app/Mail").
  std::size_t slash = path.rfind('/');
  std::string executable;
  if (slash != std::string::npos) {
    executable = path + path.substr(slash);
    executable.erase(executable.rfind('.'));
    if (!fits(executable)) return found;
  }

  if (!pathIsRegularFile(servicesPath.c_str())) return found;
  found.stream.reset(TRMapFile(servicesPath.c_str(), TR_READONLY));
  if (!found.stream) return found;
  // A bundle without its executable does not count against its services.
  found.providerRunnable =
      slash != std::string::npos && (!pathExists(executable.c_str()) || isRunnable(executable.c_str()));
  found.fromBundle = true;
  found.providerDir = path;
  found.route = routeBundleServicesFile;
  return found;
}

}  // namespace

RequestText openStreamOnServices(const ProviderFile& provider) {
  const std::string path = provider.path.fileSystemRepresentation();
  if (provider.kind == ProviderKind::directory) return openBundleServices(path);

  // One open of the file for both sections and the text; of an object file
  // only the headers and the section are read.
  RequestText found;
  const TPRegularFile* file = provider.file ? &*provider.file : nullptr;
  if (file) found.stream.reset(TRGetStreamOnSectionOfFile(*file, "__ICON", "__request"));
  if (!found.stream && file) found.stream.reset(TRGetStreamOnSectionOfFile(*file, "__ICON", "__services"));
  if (found.stream) {
    found.providerDir = directoryOf(path);
    found.route = routeObjectFileSection;
    // Its services name the tool itself as a rule: judged while it is open.
    judgeRunnableFile(*file);
    return found;
  }

  // An executable inside an application bundle without a section of its own
  // is described by its bundle, looked up afresh.
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash >= 4 && path.compare(slash - 4, 4, ".app") == 0) {
    return openStreamOnServices(openProvider(TPString::stringWithCString(path.substr(0, slash))));
  }

  if (file) found.stream.reset(TRMapOpenFile(*file));
  if (found.stream) {
    found.providerDir = directoryOf(path);
    found.route = routePlainFile;
  }
  return found;
}
