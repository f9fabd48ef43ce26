// SPDX-License-Identifier: MIT
#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cache/processor_suffix.h"
#include "driver/command_line.h"
#include "driver/request_data.h"
#include "driver/run_install.h"
#include "driver/run_leftovers.h"
#include "driver/run_lock.h"
#include "driver/run_signals.h"
#include "entries/run_abort.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_data.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_process.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_system_calls.h"
#include "platform/tr_vm.h"

namespace {

constexpr int userPriority = 16;

// Creates one of the run's own directories. Its owner can always list,
// enter and write it, whatever the umask says: a services directory that
// the run cannot write into would fail every later run. The mode is given to
// mkdir with the umask set aside for that one call, so no chmod by path
// follows: in a parent that another user may write, a link swapped in for
// the new directory would have its target's mode changed.
void createOwnDirectory(const TPString& path) {
  if (!path.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) return;
  mode_t mask = ::umask(0);
  TPSystemCallTable().mkdir(path.fileSystemRepresentation().c_str(), (0755 & ~mask) | S_IRWXU);
  ::umask(mask);
}

// Creates the user services directory, and the per-user directory above it
// on a new account; never the home directory itself.
void createServicesDirectory(const TPString& servicesDirectory) {
  TPFileManager& manager = TPFileManager::defaultManager();
  if (manager.fileExistsAtPath(servicesDirectory)) return;
  TPString plinth = servicesDirectory.stringByDeletingLastPathComponent();
  if (!manager.fileExistsAtPath(plinth)) createOwnDirectory(plinth);
  createOwnDirectory(servicesDirectory);
}

// Releases the run's lock, if it still holds it, on every way out; the
// signals held back here meet a run that has nothing left to clean up.
int endRun(int status) {
  blockRunSignals();
  releaseLock();
  restoreRunSignals();
  unblockRunSignals();
  return status;
}

bool standardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace

// Read, not mapped: a list truncated while the run reads it must not bring
// the run down; and never opened blocking: a named pipe must not hang it. A
// list too large to read is skipped with a message, as a provider would be.
std::optional<TPData> readApplicationList(const RunPaths& paths) {
  if (!TPFileManager::defaultManager().isReadableFileAtPath(paths.applicationListPath)) return std::nullopt;
  // Running out of descriptors or memory raises to the caller: that is no
  // list to skip.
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
  task_priority(task_self_, userPriority, true);
  // A write past the file-size limit is a failed write, reported and
  // cleaned up as any other, not the end of the process.
  ::signal(SIGXFSZ, SIG_IGN);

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

  std::optional<TPData> applicationList;
  try {
    applicationList = readApplicationList(paths);
  } catch (const TPException& exception) {
    TPLog("offerscan: %@.", exception.reason());  // out of descriptors or memory
    return 1;
  }

  if (!debug) {
    blockRunSignals();
    LockOutcome outcome = takeLock(paths.lockPath);
    if (outcome == LockOutcome::held) catchRunSignals();
    unblockRunSignals();
    if (outcome == LockOutcome::refused) return 1;
    if (outcome == LockOutcome::held) removeLeftovers(paths, verbose);
  }

  TPMutableData image = TPMutableData::dataWithCapacity(1024);
  std::vector<TPString> platformProviders = searchForPlatformServiceProviders();
  try {
    processRequestData(applicationList ? applicationList->bytes() : nullptr,
                       applicationList ? applicationList->length() : 0, extraSearchPaths, platformProviders, image,
                       debug || verbose);
  } catch (const RunAborted& abort) {
    return endRun(abort.status());
  } catch (const std::exception& error) {
    TPLog("offerscan: run ended early: %s", error.what());
    return endRun(1);
  }
  // What was printed is what would be installed: a listing that did not
  // reach its reader fails the run, and the old cache stays.
  if ((debug || verbose) && !standardOutputWritten()) {
    TPLog("offerscan: error writing standard output.");
    return endRun(1);
  }
  if (debug) return 0;
  blockRunSignals();
  int status = installCache(image, paths);
  unblockRunSignals();
  return endRun(status);
}
