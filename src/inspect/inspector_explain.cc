// SPDX-License-Identifier: MIT
#include <cstdio>
#include <nlohmann/json.hpp>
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

using Json = nlohmann::ordered_json;

// Counts for the text summary; in JSON mode they are kept but never printed.
struct Tally {
  int providers = 0, accepted = 0, dropped = 0, skipped = 0;
};

// What one explanation holds between the search's reports: the counts, and
// in JSON the provider whose services are still being judged.
struct Explanation {
  Tally tally;
  bool json = false;
  std::optional<Json> provider;
};
// File-scope state because the report callbacks take no context argument; explainSearch clears it
// at the start and end of each run.
Explanation explanation;

std::string bytes(const TPString& text) { return text.displayBytes(); }

std::string tableString(uint32_t offset) {
  // Offset 0 stands for no string, and with no string table loaded there is nothing to look up;
  // both give "".
  if (offset == 0 || sTable == nullptr) return "";
  return TRStringTablePtrFromOffset(sTable, offset);
}

// One object a line: a reader can take each as it comes.
void writeProvider() {
  // Prints the pending provider once and clears it, so a provider is never written twice; only
  // JSON mode ever sets it.
  if (!explanation.provider) return;
  std::fputs((explanation.provider->dump() + "\n").c_str(), stdout);
  explanation.provider.reset();
}

void providerRead(const TPString& path, const char* route) {
  ++explanation.tally.providers;
  if (!explanation.json) {
    std::printf("%s: %s\n", bytes(path).c_str(), route);
    return;
  }
  // A new provider means the previous one has been judged in full, so it is written before the new
  // one starts.
  writeProvider();
  explanation.provider = Json{
      {"path", jsonTextOfCacheBytes(bytes(path))}, {"outcome", "read"}, {"road", route}, {"services", Json::array()}};
}

void serviceJudged(const TRRMEntry& entry, EntryProblem problem) {
  // An entry without a message prints as "(no message)" in text and as null in JSON.
  std::string name = entry.message ? tableString(entry.message) : "(no message)";
  std::string reason;
  if (problem == EntryProblem::none) {
    ++explanation.tally.accepted;
  } else {
    ++explanation.tally.dropped;
    reason = entryProblemText(problem);
    // For a program that cannot run, the reason names its path from the string table.
    if (problem == EntryProblem::executableNotRunnable) reason += ": " + tableString(entry.path);
  }
  if (!explanation.json) {
    if (problem == EntryProblem::none) {
      std::printf("  %s: accepted\n", name.c_str());
    } else {
      std::printf("  %s: dropped: %s\n", name.c_str(), reason.c_str());
    }
    return;
  }
  Json service = {{"message", entry.message ? Json(jsonTextOfCacheBytes(name)) : Json(nullptr)},
                  {"outcome", problem == EntryProblem::none ? "accepted" : "dropped"}};
  if (problem != EntryProblem::none) service["reason"] = jsonTextOfCacheBytes(reason);
  if (!explanation.provider) {
    // A service before any provider was reported: kept all the same.
    explanation.provider = Json{{"path", nullptr}, {"outcome", "read"}, {"services", Json::array()}};
  }
  (*explanation.provider)["services"].push_back(std::move(service));
}

void fileSkipped(const TPString& path, const TPString& reason) {
  ++explanation.tally.skipped;
  if (!explanation.json) {
    std::printf("%s: skipped: %s\n", bytes(path).c_str(), bytes(reason).c_str());
    return;
  }
  std::string where = jsonTextOfCacheBytes(bytes(path)), why = jsonTextOfCacheBytes(bytes(reason));
  // A provider read in part, then left: its services so far stay.
  if (explanation.provider && (*explanation.provider)["path"] == where) {
    (*explanation.provider)["outcome"] = "skipped";
    (*explanation.provider)["reason"] = why;
    // The partly read provider is written once, with outcome "skipped" and its services so far,
    // instead of as a separate record; paths are compared in their JSON-encoded form because where
    // is encoded the same way.
    writeProvider();
    return;
  }
  // A skip of some other file first closes any pending provider, keeping the lines in search
  // order.
  writeProvider();
  std::fputs((Json{{"path", where}, {"outcome", "skipped"}, {"reason", why}}.dump() + "\n").c_str(), stdout);
}

// The functions are given in the order of SearchReport's members.
const SearchReport report = {providerRead, serviceJudged, fileSkipped};

}  // namespace

int explainSearch(const std::vector<std::string>& directories, bool json) {
  TPAutoreleasePool pool;
  // Both the home directory and the per-user directory are required; the message matches the one
  // openCache prints.
  std::optional<TPString> plinth = TPPlinthDirectoryForUser(nullptr, 1);
  if (!TPHomeDirectory() || !plinth) {
    std::fprintf(stderr, "offerscan-inspect: couldn't get home directory.\n");
    return 1;
  }
  RunPaths paths = runPathsFor(plinth->stringByAppendingPathComponent("services"));
  // Without an application list, the search gets a null pointer and a length of zero.
  std::optional<TPData> applicationList = readApplicationList(paths);
  std::vector<TPString> extra;
  for (const std::string& directory : directories) extra.push_back(TPString::stringWithCString(directory));

  explanation = Explanation{};
  explanation.json = json;
  // The report is installed only for this search and removed right after, so the search reports
  // nowhere outside explainSearch.
  searchReport = &report;
  // The search builds into image, which is then discarded: nothing is written.
  TPMutableData image = TPMutableData::dataWithCapacity(1024);
  try {
    processRequestData(applicationList ? applicationList->bytes() : nullptr,
                       applicationList ? applicationList->length() : 0, extra, searchForPlatformServiceProviders(),
                       image, false);
  } catch (const RunAborted&) {
    // In JSON the provider being read is marked stopped, or a placeholder with a null path when
    // none was pending; writeProvider below then prints it.
    if (!json) {
      std::printf("the search stopped: a run would end with status 1 here (see the message above)\n");
    } else {
      // The provider being read holds the value that ends a run.
      if (!explanation.provider) explanation.provider = Json{{"path", nullptr}, {"services", Json::array()}};
      (*explanation.provider)["outcome"] = "stopped";
      (*explanation.provider)["reason"] =
          "a malformed services value: a run would end with status 1 here (see the message on standard error)";
    }
  }
  searchReport = nullptr;
  if (json) {
    writeProvider();
  } else {
    const Tally& tally = explanation.tally;
    std::printf("%d providers read, %d services accepted, %d services dropped, %d files skipped\n", tally.providers,
                tally.accepted, tally.dropped, tally.skipped);
  }
  // Clears the pending provider and counts so nothing of this run stays in the file-scope state.
  explanation = Explanation{};
  return 0;
}
