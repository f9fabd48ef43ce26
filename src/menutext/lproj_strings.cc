#include "menutext/lproj_strings.h"

#include <optional>
#include <utility>

#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_property_list.h"
#include "platform/tp_text_file.h"

namespace {

// The provider directory whose tables are kept, and those tables. One slot
// is enough: every lookup for one provider comes before the next provider.
std::optional<TPString> keptProviderDir;
std::shared_ptr<const LProjStringsList> keptStrings;

// The dictionary of a strings file, or null when the file cannot be read or
// is not a well-formed strings file.
TPObjectRef readStringsFile(const TPString& path) {
  std::optional<TPString> text = TPStringWithContentsOfFile(path);
  if (!text) return nullptr;
  try {
    TPObjectRef table = TPPropertyListFromStringsFileFormat(*text);
    return table && table->isDictionary() ? table : nullptr;
  } catch (const TPException&) {
    // A file that does not parse holds no translations.
    return nullptr;
  }
}

LProjStringsList readLProjStrings(const TPString& providerDir) {
  LProjStringsList found;
  std::optional<std::vector<TPString>> names = TPFileManager::defaultManager().directoryContentsAtPath(providerDir);
  if (!names) return found;
  for (const TPString& name : *names) {
    if (name.pathExtension() != TPString("lproj")) continue;
    TPString path = providerDir.stringByAppendingPathComponent(name).stringByAppendingPathComponent(
        TPString("ServicesMenu.strings"));
    TPObjectRef table = readStringsFile(path);
    if (table) found.push_back({name.lastPathComponent().stringByDeletingPathExtension(), std::move(table)});
  }
  return found;
}

}  // namespace

std::shared_ptr<const LProjStringsList> lprojStringsOfProvider(const TPString& providerDir) {
  if (!keptProviderDir || *keptProviderDir != providerDir) {
    keptStrings = std::make_shared<const LProjStringsList>(readLProjStrings(providerDir));
    keptProviderDir = providerDir;
  }
  return keptStrings;
}

void resetMenuText() {
  keptProviderDir.reset();
  keptStrings.reset();
}
