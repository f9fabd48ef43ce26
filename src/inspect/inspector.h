// SPDX-License-Identifier: MIT
// offerscan-inspect: reads a cache file, checks it and prints it (as the
// run's dump or as JSON), or explains what a search would find and why
// each service was accepted or dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cache/cache_decoder.h"

/// Runs the inspector on its arguments (program name first); returns the
/// exit status: 0 valid, 1 invalid or unreadable cache, 2 usage error.
int runInspector(const std::vector<std::string>& arguments);

struct offercache;

/// A question a menu asks, answered through the reader library.
struct CacheQuery {
  enum class Mode { services, filters, spellCheckers } mode = Mode::services;
  std::vector<std::string> sendTypes, returnTypes, languages;
  std::string from, to, language;  // to empty: any type
};

/// Prints the entries that answer the query, one per line (title, key
/// equivalent, port, message; tab-separated) or as a JSON array. Returns 0.
int answerCacheQuery(const offercache* cache, const CacheQuery& query, bool json);

/// Cache bytes as a JSON string: each byte read as ISO-8859-1.
std::string jsonTextOfCacheBytes(const std::string& bytes);

/// Writes a checked cache as JSON (one object, ending with a newline).
void writeCacheAsJson(std::span<const uint8_t> file, std::FILE* out);

/// Runs the search without a lock or a cache, printing per provider the
/// road that read it, per service its verdict, per skipped file the reason,
/// and a summary line; with json, one JSON object per line for each provider
/// and skipped file, in the order of the search, and no summary. Returns 0.
int explainSearch(const std::vector<std::string>& directories, bool json = false);
