#include "driver/run.h"

#include <optional>

#include "cache/processor_suffix.h"
#include "driver/command_line.h"
#include "driver/request_data.h"
#include "driver/run_lock.h"
#include "entries/run_abort.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_data.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_process.h"
#include "platform/tp_regular_file.h"
#include "platform/tr_vm.h"

namespace {

constexpr int userPriority = 16;

// Creates the user services directory, and the per-user directory above it
// on a new account; never the home directory itself.
void createServicesDirectory(const TPString& servicesDirectory) {
  TPFileManager& manager = TPFileManager::defaultManager();
  if (manager.fileExistsAtPath(servicesDirectory)) return;
  TPString plinth = servicesDirectory.stringByDeletingLastPathComponent();
  if (!manager.fileExistsAtPath(plinth)) manager.createDirectoryAtPath(plinth);
  manager.createDirectoryAtPath(servicesDirectory);
}

}  // namespace

// One rename installs the cache and releases the lock, and readers never
// find the cache missing.
int installCache(const TPMutableData& image, const RunPaths& paths) {
  TPFileManager& manager = TPFileManager::defaultManager();
  if (!image.writeToFile(paths.lockPath, false) || !manager.movePath(paths.lockPath, paths.cachePath)) {
    // The old cache stays; the lock goes, so that the next run may try.
    manager.removeFileAtPath(paths.lockPath);
    TPLog("offerscan: could not create cache file.");
    return 1;
  }
  return 0;
}

// Read, not mapped: a list truncated while the run reads it must not bring
// the run down; and never opened blocking: a named pipe must not hang it. A
// list too large to read is skipped with a message, as a provider would be.
std::optional<TPData> readApplicationList(const RunPaths& paths) {
  if (!TPFileManager::defaultManager().isReadableFileAtPath(paths.applicationListPath)) return std::nullopt;
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(paths.applicationListPath);
  if (!file) return std::nullopt;
  try {
    return file->readAll();
  } catch (...) {
    TPLog("Skipping file %@ due to exception: %@", paths.applicationListPath, TPDescriptionOfCurrentException());
    return std::nullopt;
  }
}

RunPaths runPathsFor(const TPString& servicesDirectory) {
  RunPaths paths;
  paths.servicesDirectory = servicesDirectory;
  paths.lockPath = servicesDirectory.stringByAppendingPathComponent(".lock");
  paths.applicationListPath =
      servicesDirectory.stringByAppendingPathComponent(".applist").stringByAppendingString(processorSuffix);
  paths.cachePath = paths.lockPath.stringByDeletingLastPathComponent()
                        .stringByAppendingPathComponent(".cache_4_0")
                        .stringByAppendingString(processorSuffix);
  return paths;
}

int runOfferscan(const std::vector<TPString>& arguments) {
  TPAutoreleasePool pool;
  TPFileManager& manager = TPFileManager::defaultManager();
  task_priority(task_self_, userPriority, true);

  if (processCmdLineArgs(arguments)) return 0;
  if (!TPHomeDirectory()) {
    TPLog("offerscan: couldn't get home directory.");
    return 1;
  }
  std::optional<TPString> plinth = TPPlinthDirectoryForUser(nullptr, 1);
  if (!plinth) {
    TPLog("offerscan: couldn't get home directory.");
    return 1;
  }
  RunPaths paths = runPathsFor(plinth->stringByAppendingPathComponent("services"));
  // A failure here shows up later, as a failure to lock or to install.
  createServicesDirectory(paths.servicesDirectory);

  std::optional<TPData> applicationList = readApplicationList(paths);

  bool lockHeld = false;
  if (!debug) {
    LockOutcome outcome = takeLock(paths.lockPath);
    if (outcome == LockOutcome::refused) return 1;
    lockHeld = outcome == LockOutcome::held;
  }

  TPMutableData image = TPMutableData::dataWithCapacity(1024);
  std::vector<TPString> platformProviders = searchForPlatformServiceProviders();
  try {
    processRequestData(applicationList ? applicationList->bytes() : nullptr,
                       applicationList ? applicationList->length() : 0, extraSearchPaths, platformProviders, image,
                       debug || verbose);
  } catch (const RunAborted& abort) {
    // The run's own lock goes, so that the next run is not refused for a minute.
    if (lockHeld) manager.removeFileAtPath(paths.lockPath);
    return abort.status();
  }
  if (debug) return 0;
  return installCache(image, paths);
}
