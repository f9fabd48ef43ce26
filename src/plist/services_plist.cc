// SPDX-License-Identifier: MIT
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

TPObjectRef servicesPLForFile(const TPString& path, bool& runnable, bool* isDirectory,
                              std::optional<TPRegularFile>* plainFile) {
  runnable = true;
  if (isDirectory != nullptr) *isDirectory = false;
  // A bundle is any directory: the one examination of path answers both.
  if (std::optional<TPBundle> bundle = TPBundle::bundleWithPath(path)) {
    if (isDirectory != nullptr) *isDirectory = true;
    TPString defaultExecutable =
        path.stringByAppendingPathComponent(path.lastPathComponent().stringByDeletingPathExtension());
    return servicesPLForBundlePath(bundle, defaultExecutable, runnable);
  }
  if (path.rangeOfString(".app/").found()) {
    return servicesPLForBundlePath(TPBundle::bundleWithPath(path.stringByDeletingLastPathComponent()), path,
                                   runnable);
  }
  if (inServicesDir) {
    if (TPObjectRef dictionary = dictPLForFile(path, plainFile)) return dictionary->objectForKey(u"TPServices");
  }
  return std::nullopt;
}

TPObjectRef servicesPLForBundlePath(const std::optional<TPBundle>& bundle, const TPString& defaultExecutable,
                                    bool& runnable) {
  if (!bundle) return std::nullopt;
  TPObject infoDictionary = bundle->infoDictionary();
  TPObjectRef services = infoDictionary.objectForKey(u"TPServices");
  if (!services) return std::nullopt;

  runnable = true;
  TPString executable = defaultExecutable;
  if (TPObjectRef name = infoDictionary.objectForKey(u"TPExecutable")) {
    executable = bundle->bundlePath().stringByAppendingPathComponent(name->stringValue());
  }
  bool exists = false;
  executable = mungePathForEXE(executable, &exists);
  if (exists && !isRunnable(executable.fileSystemRepresentation().c_str())) runnable = false;
  return services;
}

TPObjectRef dictPLForFile(const TPString& path, std::optional<TPRegularFile>* opened) {
  // One open for both the look at the start and the parse; the rest of a
  // file is read only when the start promises a property list. Opening
  // never blocks: a named pipe in a search directory must not hang the run.
  std::optional<TPRegularFile> own;
  std::optional<TPRegularFile>& file = opened != nullptr ? *opened : own;
  file = TPRegularFile::openAtPath(path);
  if (!file) return std::nullopt;
  std::optional<std::vector<uint8_t>> head = file->readAt(0, braceScanLimit);
  if (!head || !hasBraceNearStart(*head)) return std::nullopt;
  std::optional<TPString> text;
  {
    // The bytes go once they are decoded: only the text is kept while the
    // list is parsed.
    std::optional<TPData> whole = file->size() <= head->size() ? TPData(std::move(*head)) : file->readAll();
    if (whole) text = TPStringFromFileContents(whole->view());
  }
  if (!text) return std::nullopt;
  TPObjectRef result;
  try {
    result = TPPropertyListFromString(std::move(*text));
  } catch (const TPException&) {
    return std::nullopt;  // a file that does not parse is no property list
  }
  if (!result->isDictionary()) {
    TPLog("Property list '%@' should be a dictionary.", path);
    reportFileSkipped(path, "the property list is not a dictionary");
    return std::nullopt;
  }
  return result;
}
