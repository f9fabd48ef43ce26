// SPDX-License-Identifier: MIT
#include "entries/search_report.h"

// While this is null, each report function below does nothing; pointing it at a listener routes
// every report to that listener.
const SearchReport* searchReport = nullptr;

void reportProviderRead(const TPString& path, const char* route) {
  if (searchReport) searchReport->providerRead(path, route);
}

void reportServiceJudged(const TRRMEntry& entry, EntryProblem problem) {
  if (searchReport) searchReport->serviceJudged(entry, problem);
}

void reportFileSkipped(const TPString& path, const TPString& reason) {
  if (searchReport) searchReport->fileSkipped(path, reason);
}
