#include "inspect/inspector.h"

#include <cstdio>
#include <optional>
#include <span>

#include "cache/cache_check.h"
#include "driver/run.h"
#include "driver/verbose_dump.h"
#include "inspect/native_image.h"
#include "offerscan_version.h"
#include "platform/tp_data.h"
#include "platform/tp_process.h"

namespace {

const char* const usage =
    "usage: offerscan-inspect [--json] [FILE]\n"
    "       offerscan-inspect --explain [DIR ...]\n"
    "       offerscan-inspect -h | --help | --version\n";

const char* const help =
    "Checks a service cache against every rule of its format and prints it as\n"
    "\"offerscan -v\" does (or as JSON); FILE defaults to the user's installed cache.\n"
    "With --explain, runs the search that \"offerscan -d\" runs, over the standard\n"
    "directories and the DIRs given, and tells for each provider, service and\n"
    "skipped file what became of it. Nothing is locked or written.\n"
    "\n"
    "  --json     print the cache as JSON\n"
    "  --explain  explain what a run would find\n"
    "  -h, --help print this help\n"
    "  --version  print the version\n"
    "  --         what follows is FILE or DIRs, even if it begins with \"-\"\n"
    "\n"
    "Exit status: 0 valid cache, 1 invalid or unreadable cache, 2 usage error.\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "offerscan-inspect: %s\n%s", problem.c_str(), usage);
  return 2;
}

std::optional<std::string> defaultCachePath() {
  std::optional<TPString> plinth = TPPlinthDirectoryForUser(nullptr, 1);
  if (!plinth) return std::nullopt;
  return runPathsFor(plinth->stringByAppendingPathComponent("services")).cachePath.fileSystemRepresentation();
}

int inspectCache(const std::string& path, bool json) {
  std::optional<TPData> data = TPData::dataWithContentsOfFile(TPString::stringWithCString(path));
  if (!data) {
    std::fprintf(stderr, "offerscan-inspect: %s: cannot read the file\n", path.c_str());
    return 1;
  }
  std::span<const uint8_t> file(data->bytes(), data->length());
  if (std::optional<CacheProblem> problem = checkCacheImage(file)) {
    std::fprintf(stderr, "offerscan-inspect: %s: invalid cache: %s (byte %zu)\n", path.c_str(),
                 problem->rule.c_str(), problem->offset);
    return 1;
  }
  if (json) {
    std::fputs(cacheAsJson(decodeCache(file)).c_str(), stdout);
  } else if (!file.empty()) {
    std::vector<uint8_t> image = nativeImageFromCache(file);
    printRMData(image.data());
  }
  return 0;
}

}  // namespace

int runInspector(const std::vector<std::string>& arguments) {
  bool json = false, explain = false;
  std::vector<std::string> operands;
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
      json = true;
    } else if (argument == "--explain") {
      explain = true;
    } else if (argument == "--") {
      operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usageError("unknown option " + argument);
    } else {
      operands.push_back(argument);
    }
  }
  if (explain) {
    if (json) return usageError("--json and --explain do not go together");
    return explainSearch(operands);
  }
  if (operands.size() > 1) return usageError("one cache file at most");
  std::optional<std::string> path = operands.empty() ? defaultCachePath() : std::optional(operands[0]);
  if (!path) {
    std::fprintf(stderr, "offerscan-inspect: couldn't get home directory.\n");
    return 1;
  }
  return inspectCache(*path, json);
}
