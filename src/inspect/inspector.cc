// SPDX-License-Identifier: MIT
#include "inspect/inspector.h"

#include <cstdio>
#include <optional>
#include <span>

#include "cache/cache_location.h"
#include "cache/offercache_handle.h"
#include "driver/verbose_dump.h"
#include "inspect/native_image.h"
#include "offerscan_version.h"

namespace {

const char* const usage =
    "usage: offerscan-inspect [--json] [FILE]\n"
    "       offerscan-inspect [--json] --services [--send TYPE]... [--return TYPE]...\n"
    "                         [--language LANGUAGE]... [FILE]\n"
    "       offerscan-inspect [--json] [--language LANGUAGE]... --filters FROM [TO [FILE]]\n"
    "       offerscan-inspect [--json] [--language LANGUAGE]... --spell LANGUAGE [FILE]\n"
    "       offerscan-inspect --explain [DIR ...]\n"
    "       offerscan-inspect -h | --help | --version\n";

const char* const help =
    "Checks a service cache against every rule of its format and prints it as\n"
    "\"offerscan -v\" does (or as JSON); FILE defaults to the user's installed cache.\n"
    "With --explain, runs the search that \"offerscan -d\" runs, over the standard\n"
    "directories and the DIRs given, and tells for each provider, service and\n"
    "skipped file what became of it. Nothing is locked or written.\n"
    "With --services, --filters or --spell, answers what a menu asks, through\n"
    "liboffercache: one entry per line (title, key equivalent, port, message,\n"
    "separated by tabs), or a JSON array.\n"
    "\n"
    "  --json               print the cache, or the answer, as JSON\n"
    "  --explain            explain what a run would find\n"
    "  --services           the message services for a selection\n"
    "  --send TYPE          a type the selection can be sent as (repeatable)\n"
    "  --return TYPE        a type the caller accepts back (repeatable)\n"
    "  --language LANG      a preferred language for titles and keys (repeatable)\n"
    "  --filters FROM [TO]  the filters from type FROM (to type TO; \"\" for any)\n"
    "  --spell LANGUAGE     the spell checkers for LANGUAGE\n"
    "  -h, --help           print this help\n"
    "  --version            print the version\n"
    "  --                   what follows is FILE or DIRs, even if it begins with \"-\"\n"
    "\n"
    "Exit status: 0 valid cache, 1 invalid or unreadable cache, 2 usage error.\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "offerscan-inspect: %s\n%s", problem.c_str(), usage);
  return 2;
}

// The cache opened, checked and mapped by the reader library; a message and
// none when it cannot be used.
offercache* openCache(const std::optional<std::string>& path) {
  char message[4352];  // a path of PATH_MAX bytes and the reason
  offercache* cache = offercache_open(path ? path->c_str() : nullptr, message, sizeof message);
  if (cache == nullptr) {
    if (!path && !cacheHomeDirectory()) {
      std::fprintf(stderr, "offerscan-inspect: couldn't get home directory.\n");
    } else {
      std::fprintf(stderr, "offerscan-inspect: %s\n", message);
    }
  }
  return cache;
}

int inspectCache(const offercache* cache, bool json) {
  std::span<const uint8_t> file = cache->file;
  if (json) {
    writeCacheAsJson(file, stdout);
  } else if (!file.empty()) {
    std::vector<uint8_t> image = nativeImageFromCache(file);
    printRMData(image.data());
  }
  return 0;
}

// The value of an option that takes one; none (a usage error) at the end.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& i) {
  if (i + 1 >= arguments.size()) return std::nullopt;
  return arguments[++i];
}

// What the command line asks for.
struct InspectorOptions {
  bool json = false;
  bool explain = false;
  std::optional<CacheQuery::Mode> mode;
  CacheQuery query;
  std::vector<std::string> operands;
};

// Reads the arguments into options; a status when the run ends here (help,
// version, a usage error).
std::optional<int> readArguments(const std::vector<std::string>& arguments, InspectorOptions& options) {
  CacheQuery& query = options.query;
  std::optional<CacheQuery::Mode>& mode = options.mode;
  std::vector<std::string>& operands = options.operands;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage, stdout);
      std::fputs("\n", stdout);
      std::fputs(help, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("offerscan-inspect %s (cache format version 3)\n", OFFERSCAN_VERSION);
      return 0;
    }
    if (argument == "--json") {
      options.json = true;
    } else if (argument == "--explain") {
      options.explain = true;
    } else if (argument == "--services" || argument == "--filters") {
      if (mode) return usageError("one of --services, --filters and --spell at most");
      mode = argument == "--services" ? CacheQuery::Mode::services : CacheQuery::Mode::filters;
    } else if (argument == "--send" || argument == "--return" || argument == "--language" || argument == "--spell") {
      std::optional<std::string> value = optionValue(arguments, i);
      if (!value) return usageError(argument + " needs a value");
      if (argument == "--send") query.sendTypes.push_back(*value);
      if (argument == "--return") query.returnTypes.push_back(*value);
      if (argument == "--language") query.languages.push_back(*value);
      if (argument == "--spell") {
        if (mode) return usageError("one of --services, --filters and --spell at most");
        mode = CacheQuery::Mode::spellCheckers;
        query.language = *value;
      }
    } else if (argument == "--") {
      operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usageError("unknown option " + argument);
    } else {
      operands.push_back(argument);
    }
  }
  return std::nullopt;
}

// The rules between the options of a cache query; a filter query takes its
// types from the operands. A status for a usage error.
std::optional<int> checkQueryOptions(InspectorOptions& options) {
  CacheQuery& query = options.query;
  const std::optional<CacheQuery::Mode>& mode = options.mode;
  std::vector<std::string>& operands = options.operands;
  if ((!query.sendTypes.empty() || !query.returnTypes.empty()) && mode != CacheQuery::Mode::services) {
    return usageError("--send and --return go with --services");
  }
  if (!query.languages.empty() && !mode) return usageError("--language goes with --services, --filters or --spell");
  if (mode == CacheQuery::Mode::filters) {
    if (operands.empty()) return usageError("--filters needs a type");
    if (operands.size() > 3) return usageError("one cache file at most");
    query.from = operands[0];
    if (operands.size() > 1) query.to = operands[1];
    operands.erase(operands.begin(), operands.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(operands.size(), 2)));
  }
  if (operands.size() > 1) return usageError("one cache file at most");
  return std::nullopt;
}

}  // namespace

int runInspector(const std::vector<std::string>& arguments) {
  InspectorOptions options;
  if (std::optional<int> status = readArguments(arguments, options)) return *status;
  if (options.explain) {
    if (options.json || options.mode) return usageError("--explain goes with no other option");
    return explainSearch(options.operands);
  }
  if (std::optional<int> status = checkQueryOptions(options)) return *status;
  offercache* cache = openCache(options.operands.empty() ? std::nullopt : std::optional(options.operands[0]));
  if (cache == nullptr) return 1;
  if (options.mode) options.query.mode = *options.mode;
  int status = options.mode ? answerCacheQuery(cache, options.query, options.json) : inspectCache(cache, options.json);
  offercache_close(cache);
  return status;
}
