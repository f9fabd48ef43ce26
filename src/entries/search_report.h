// SPDX-License-Identifier: MIT
// What a search can tell about itself: which road read each provider,
// whether each service was accepted, and which files were skipped. A
// normal run reports to no one; the inspector's explanation listens.
#pragma once

#include "entries/service_entry.h"
#include "platform/tp_string.h"

/// The roads a provider is read by.
inline constexpr const char* routeBundlePropertyList = "bundle property list";
inline constexpr const char* routePropertyListFile = "property-list file";
inline constexpr const char* routeBundleServicesFile = "bundle services file";
inline constexpr const char* routeObjectFileSection = "object-file section";
inline constexpr const char* routePlainFile = "plain file";

struct SearchReport {
  void (*providerRead)(const TPString& path, const char* route);
  void (*serviceJudged)(const TRRMEntry& entry, EntryProblem problem);
  void (*fileSkipped)(const TPString& path, const TPString& reason);
};

/// The listener in force, or null.
extern const SearchReport* searchReport;

void reportProviderRead(const TPString& path, const char* route);
void reportServiceJudged(const TRRMEntry& entry, EntryProblem problem);
void reportFileSkipped(const TPString& path, const TPString& reason);
