// SPDX-License-Identifier: MIT
#include "plist/services_plist.h"

#include <cstdint>
#include <string_view>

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

// How many leading bytes dictPLForFile searches for '{' before it reads a whole file; a file whose
// first '{' lies past this is never parsed.
constexpr std::size_t braceScanLimit = 1024;

}  // namespace

ServicesList servicesPLForProvider(const ProviderFile& provider) {
  const TPString& path = provider.path;
  if (provider.kind == ProviderKind::directory) {
    // The bundle directory joined to its own name without extension: for "/x/Foo.service" the
    // default executable is "/x/Foo.service/Foo".
    TPString defaultExecutable =
        path.stringByAppendingPathComponent(path.lastPathComponent().stringByDeletingPathExtension());
    return servicesPLForBundlePath(TPBundle::bundleAtDirectory(path), defaultExecutable);
  }
  // The bundle is looked up from the file's parent directory, and the file itself stands as the
  // default executable.
  if (path.rangeOfString(".app/").found()) {
    return servicesPLForBundlePath(TPBundle::bundleWithPath(path.stringByDeletingLastPathComponent()), path);
  }
  if (inServicesDir && provider.file) {
    if (TPObjectRef dictionary = dictPLForFile(*provider.file, path)) {
      // The plain file has no executable to judge, so runnable keeps its default of true;
      // "TPServices" may be absent.
      return ServicesList{dictionary->objectForKey(u"TPServices"), true};
    }
  }
  return ServicesList{};
}

ServicesList servicesPLForBundlePath(const std::optional<TPBundle>& bundle, const TPString& defaultExecutable) {
  if (!bundle) return ServicesList{};
  TPObject infoDictionary = bundle->infoDictionary();
  TPObjectRef services = infoDictionary.objectForKey(u"TPServices");
  if (!services) return ServicesList{};

  TPString executable = defaultExecutable;
  // A "TPExecutable" name replaces the default and is joined to the bundle's own path.
  if (TPObjectRef name = infoDictionary.objectForKey(u"TPExecutable")) {
    executable = bundle->bundlePath().stringByAppendingPathComponent(name->stringValue());
  }
  bool exists = false;
  executable = mungePathForEXE(executable, &exists);
  // Only an executable that exists and fails isRunnable makes the provider unrunnable; a missing
  // one counts as runnable.
  return ServicesList{std::move(services), !exists || isRunnable(executable.fileSystemRepresentation().c_str())};
}

TPObjectRef dictPLForFile(const TPRegularFile& file, const TPString& path) {
  // The rest of a file is read only when its start promises a property list.
  std::optional<std::string_view> head = file.viewAt(0, braceScanLimit);
  // An unreadable start, or one with no '{', ends here without reading more.
  if (!head || head->find('{') == std::string_view::npos) return std::nullopt;
  std::optional<TPText> text;
  // The whole file fits in the head already read, so no second read is made.
  if (file.size() <= head->size()) {
    text = TPTextFromFileContents(*head);
  } else {
    // The bytes go once they are decoded: only the text is kept while the
    // list is parsed.
    std::optional<TPData> whole = file.readAll();
    if (whole) text = TPTextFromFileContents(whole->view());
  }
  if (!text) return std::nullopt;
  TPObjectRef result;
  try {
    result = TPPropertyListFromString(std::move(*text));
  } catch (const TPException&) {
    return std::nullopt;  // a file that does not parse is no property list
  }
  // Unlike a parse error, a list that parses to something else is logged and reported as skipped.
  if (!result->isDictionary()) {
    TPLog("Property list '%@' should be a dictionary.", path);
    reportFileSkipped(path, "the property list is not a dictionary");
    return std::nullopt;
  }
  return result;
}
