// SPDX-License-Identifier: MIT
#include "driver/provider_search.h"

#include <cerrno>
#include <cstring>

#include "entries/provider_file.h"
#include "entries/run_abort.h"
#include "entries/run_state.h"
#include "entries/search_report.h"
#include "legacy/request_provider.h"
#include "menutext/lproj_strings.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_process.h"
#include "platform/tp_regular_file.h"
#include "plist/plist_provider.h"

namespace {

// The search itself, in its order; running out of descriptors or memory
// raises out of it.
void searchInOrder(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                   const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders);

// Called while the exception that skips path is being handled.
void skipFile(const TPString& path) {
  try {
    TPString description = TPDescriptionOfCurrentException();
    TPLog("Skipping file %@ due to exception: %@", path, description);
    reportFileSkipped(path, description);
  } catch (...) {
    // Too little memory even for the message: the walk goes on without it.
  }
}

// Processes one provider inside the guard that keeps one bad provider from
// ending the walk: whatever it raises, memory running out included, skips
// it with a message. Only the end of the run passes, and running out of
// descriptors (or of the kernel's memory for a file): the next provider
// would fare no better, and a cache without them would pass for complete.
void guardedProcessFile(const TPString& path, std::optional<TPFileType> listedType = std::nullopt) {
  try {
    processFile(path, listedType);
  } catch (const RunAborted&) {
    throw;
  } catch (const TPOutOfResources&) {
    throw;
  } catch (...) {
    skipFile(path);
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
      guardedProcessFile(
          TPString::stringWithCString(std::string_view(reinterpret_cast<const char*>(bytes + position), nameLength)));
    }
    position += nameLength + 1;
  }
}

// The errors of a directory that is not there or not to be read: what a
// missing directory means. Any other is a search the system could not carry
// out.
bool isAbsence(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == ELOOP ||
         error == ENAMETOOLONG;
}

}  // namespace

namespace {

// Holds a reading budget for as long as one provider is read.
struct ProviderBudget {
  ProviderBudget() { TPBeginReadingBudget(); }
  ~ProviderBudget() { TPEndReadingBudget(); }
  ProviderBudget(const ProviderBudget&) = delete;
  ProviderBudget& operator=(const ProviderBudget&) = delete;
};

}  // namespace

void processFile(const TPString& path, std::optional<TPFileType> listedType) {
  TPAutoreleasePool pool;
  // Everything read for this provider together stays within the limit of
  // one file: links and language directories cannot multiply it.
  ProviderBudget budget;
  // Opened once: both readings, as a property list and as request text, get
  // the same record.
  ProviderFile provider = openProvider(path, listedType);
  if (!processPropertyListProvider(provider)) obsoleteProcessFile(provider);
}

bool processDirectory(const TPString& directory) {
  int error = 0;
  std::optional<std::vector<TPDirectoryEntry>> entries =
      TPFileManager::defaultManager().directoryEntriesAtPath(directory, &error);
  if (!entries) {
    if (isAbsence(error)) return false;
    // An I/O error, or any other the system gives for a directory that is
    // there: a search that went on would install a cache without this
    // directory's providers. (Running out of descriptors or memory raises.)
    TPLog("offerscan: %@: %s.", directory, std::strerror(error));
    throw RunAborted(1);
  }
  // Its language directories serve the plain files in it: no second listing.
  noteDirectoryListing(directory, *entries);
  // Every provider's files are looked up from the directory itself.
  std::optional<TPPathAnchor> anchor;
  if (directory.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) {
    anchor.emplace(directory.fileSystemRepresentation());
  }
  for (const TPDirectoryEntry& entry : *entries) {
    if (entry.name.units().starts_with(u'.')) continue;
    guardedProcessFile(directory.stringByAppendingPathComponent(entry.name), entry.listedType);
  }
  return true;
}

void searchProviders(const uint8_t* applicationListBytes, std::size_t applicationListLength,
                     const std::vector<TPString>& extraSearchPaths, const std::vector<TPString>& platformProviders) {
  try {
    searchInOrder(applicationListBytes, applicationListLength, extraSearchPaths, platformProviders);
  } catch (const TPOutOfResources& exception) {
    TPLog("offerscan: %@.", exception.reason());
    throw RunAborted(1);
  }
}

namespace {

void searchInOrder(const uint8_t* applicationListBytes, std::size_t applicationListLength,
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

}  // namespace
