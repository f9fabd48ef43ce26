// SPDX-License-Identifier: MIT
#include <cstdio>
#include <optional>

#include "driver/request_data.h"
#include "driver/run.h"
#include "entries/run_abort.h"
#include "entries/search_report.h"
#include "inspect/inspector.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_data.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_process.h"
#include "storage/tr_string_table.h"

namespace {

struct Tally {
  int providers = 0, accepted = 0, dropped = 0, skipped = 0;
};
Tally tally;

std::string bytes(const TPString& text) { return text.displayBytes(); }

std::string tableString(uint32_t offset) {
  if (offset == 0 || sTable == nullptr) return "";
  return TRStringTablePtrFromOffset(sTable, offset);
}

void providerRead(const TPString& path, const char* route) {
  ++tally.providers;
  std::printf("%s: %s\n", bytes(path).c_str(), route);
}

void serviceJudged(const TRRMEntry& entry, EntryProblem problem) {
  std::string name = entry.message ? tableString(entry.message) : "(no message)";
  if (problem == EntryProblem::none) {
    ++tally.accepted;
    std::printf("  %s: accepted\n", name.c_str());
    return;
  }
  ++tally.dropped;
  std::string reason = entryProblemText(problem);
  if (problem == EntryProblem::executableNotRunnable) reason += ": " + tableString(entry.path);
  std::printf("  %s: dropped: %s\n", name.c_str(), reason.c_str());
}

void fileSkipped(const TPString& path, const TPString& reason) {
  ++tally.skipped;
  std::printf("%s: skipped: %s\n", bytes(path).c_str(), bytes(reason).c_str());
}

const SearchReport explanation = {providerRead, serviceJudged, fileSkipped};

}  // namespace

int explainSearch(const std::vector<std::string>& directories) {
  TPAutoreleasePool pool;
  std::optional<TPString> plinth = TPPlinthDirectoryForUser(nullptr, 1);
  if (!TPHomeDirectory() || !plinth) {
    std::fprintf(stderr, "offerscan-inspect: couldn't get home directory.\n");
    return 1;
  }
  RunPaths paths = runPathsFor(plinth->stringByAppendingPathComponent("services"));
  std::optional<TPData> applicationList = readApplicationList(paths);
  std::vector<TPString> extra;
  for (const std::string& directory : directories) extra.push_back(TPString::stringWithCString(directory));

  tally = Tally{};
  searchReport = &explanation;
  TPMutableData image = TPMutableData::dataWithCapacity(1024);
  try {
    processRequestData(applicationList ? applicationList->bytes() : nullptr,
                       applicationList ? applicationList->length() : 0, extra, searchForPlatformServiceProviders(),
                       image, false);
  } catch (const RunAborted&) {
    std::printf("the search stopped: a run would end with status 1 here (see the message above)\n");
  }
  searchReport = nullptr;
  std::printf("%d providers read, %d services accepted, %d services dropped, %d files skipped\n", tally.providers,
              tally.accepted, tally.dropped, tally.skipped);
  return 0;
}
