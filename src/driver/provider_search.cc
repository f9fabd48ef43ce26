// SPDX-License-Identifier: MIT
#include "driver/provider_search.h"

#include <cstring>

#include "entries/provider_file.h"
#include "entries/run_abort.h"
#include "entries/run_state.h"
#include "entries/search_report.h"
#include "legacy/request_provider.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_process.h"
#include "plist/plist_provider.h"

namespace {

// Processes one provider inside the guard that keeps one bad provider from
// ending the walk: whatever it raises, memory running out included, skips
// it with a message. Only the end of the run passes.
void guardedProcessFile(const TPString& path) {
  try {
    processFile(path);
  } catch (const RunAborted&) {
    throw;
  } catch (...) {
    try {
      TPString description = TPDescriptionOfCurrentException();
      TPLog("Skipping file %@ due to exception: %@", path, description);
      reportFileSkipped(path, description);
    } catch (...) {
      // Too little memory even for the message: the walk goes on without it.
    }
  }
}

void processApplicationList(const uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return;
  std::size_t position = 0;
  while (position < length) {
    // A last name without its NUL runs to the end of the data.
    const void* nul = std::memchr(bytes + position, 0, length - position);
    std::size_t nameLength = nul ? static_cast<const uint8_t*>(nul) - (bytes + position) : length - position;
    if (nameLength > 0) {
      guardedProcessFile(TPString::stringWithCString(
          std::string_view(reinterpret_cast<const char*>(bytes + position), nameLength)));
    }
    position += nameLength + 1;
  }
}

}  // namespace

void processFile(const TPString& path) {
  TPAutoreleasePool pool;
  // Opened once: both readings, as a property list and as request text, get
  // the same record.
  ProviderFile provider = openProvider(path);
  if (!processPropertyListProvider(provider)) obsoleteProcessFile(provider);
}

bool processDirectory(const TPString& directory) {
  std::optional<std::vector<TPString>> names = TPFileManager::defaultManager().directoryContentsAtPath(directory);
  if (!names) return false;
  // Every provider's files are looked up from the directory itself.
  std::optional<TPPathAnchor> anchor;
  if (directory.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) {
    anchor.emplace(directory.fileSystemRepresentation());
  }
  for (const TPString& name : *names) {
    if (name.units().starts_with(u'.')) continue;
    guardedProcessFile(directory.stringByAppendingPathComponent(name));
  }
  return true;
}

void searchProviders(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                     const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders) {
  inServicesDir = false;
  processApplicationList(applicationListBytes, applicationListLength);
  for (const TPString& provider : platformProviders) guardedProcessFile(provider);

  inServicesDir = true;
  if (std::optional<TPString> home = TPHomeDirectory()) {
    if (std::optional<TPString> plinth = TPPlinthDirectoryForUser(nullptr, 0)) {
      processDirectory(plinth->stringByAppendingPathComponent("services"));
    }
    processDirectory(home->stringByAppendingPathComponent("Library").stringByAppendingPathComponent("Services"));
  }
  TPString root = TPTarnRootDirectory();
  processDirectory(root.stringByAppendingPathComponent("/LocalLibrary").stringByAppendingPathComponent("Services"));
  processDirectory(root.stringByAppendingPathComponent("/TarnLibrary").stringByAppendingPathComponent("Services"));
  // A directory the user named that cannot be listed is worth a word: a
  // mistyped name or option would otherwise pass for an empty directory.
  for (const TPString& directory : extraSearchPaths) {
    if (!processDirectory(directory)) TPLog("offerscan: can't read directory %@.", directory);
  }
}
