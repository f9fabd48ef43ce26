#include "plist/services_plist.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "entries/file_tests.h"
#include "entries/run_state.h"
#include "entries/search_report.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_property_list.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_text_file.h"

namespace {

constexpr std::size_t braceScanLimit = 1024;

bool hasBraceNearStart(const std::vector<uint8_t>& head) {
  return std::find(head.begin(), head.end(), static_cast<uint8_t>('{')) != head.end();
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
  // One open for both the look at the start and the parse; the rest of a
  // file is read only when the start promises a property list. Opening
  // never blocks: a named pipe in a search directory must not hang the run.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(path);
  if (!file) return nullptr;
  std::optional<std::vector<uint8_t>> head = file->readAt(0, braceScanLimit);
  if (!head || !hasBraceNearStart(*head)) return nullptr;
  TPObjectRef result;
  std::optional<TPData> whole = file->size() <= head->size() ? TPData(std::move(*head)) : file->readAll();
  if (whole) {
    try {
      std::optional<TPString> text = TPStringFromFileContents(whole->view());
      if (text) result = TPPropertyListFromString(*text);
    } catch (const TPException&) {
      result = nullptr;  // a file that does not parse is no property list
    }
  }
  if (result && !result->isDictionary()) {
    TPLog("Property list '%@' should be a dictionary.", path);
    reportFileSkipped(path, "the property list is not a dictionary");
    return nullptr;
  }
  return result;
}
