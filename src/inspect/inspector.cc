// SPDX-License-Identifier: MIT
#include "inspect/inspector.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <new>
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
    "       offerscan-inspect [--json] --explain [DIR ...]\n"
    "       offerscan-inspect -h | --help | --version\n";

const char* const help =
    "Checks a service cache against every rule of its format and prints it as\n"
    "\"offerscan -v\" does (or as JSON); FILE defaults to the user's installed cache.\n"
    "With --explain, runs the search that \"offerscan -d\" runs, over the standard\n"
    "directories and the DIRs given, and tells for each provider, service and\n"
    "skipped file what became of it. Nothing is locked or written. With --json,\n"
    "one JSON object per provider or skipped file, one per line, in search order.\n"
    "With --services, --filters or --spell, answers what a menu asks, through\n"
    "liboffercache: one entry per line (title, key equivalent, port, message,\n"
    "separated by tabs), or a JSON array.\n"
    "\n"
    "  --json               print the cache, the answer or the explanation as JSON\n"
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
    "An option's value may follow it as the next argument or after \"=\"\n"
    "(--send=TYPE); a long option may be shortened while it stays unambiguous.\n"
    "\n"
    "Exit status: 0 valid cache, 1 invalid or unreadable cache, 2 usage error.\n";

// Writes the problem, then the whole usage text, to standard error; 2 is the usage-error exit
// status the help text promises.
int usageError(const std::string& problem) {
  std::fprintf(stderr, "offerscan-inspect: %s\n%s", problem.c_str(), usage);
  return 2;
}

// The cache opened, checked and mapped by the reader library; a message and
// none when it cannot be used.
offercache* openCache(const std::optional<std::string>& path) {
  char message[4352];  // a path of PATH_MAX bytes and the reason
  // A null path lets the reader library choose the user's installed cache; on failure it fills
  // message with the reason.
  offercache* cache = offercache_open(path ? path->c_str() : nullptr, message, sizeof message);
  if (cache == nullptr) {
    // When no path was given and there is no home directory, a fixed message replaces the
    // library's, matching the one explainSearch prints.
    if (!path && !cacheHomeDirectory()) {
      std::fprintf(stderr, "offerscan-inspect: couldn't get home directory.\n");
    } else {
      std::fprintf(stderr, "offerscan-inspect: %s\n", message);
    }
  }
  return cache;
}

// The cache was already checked when it was opened, so this only prints and always returns 0. JSON
// output is written even for an empty file; the text dump skips an empty file and prints nothing.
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

// Values start at 1 so that none is 0 (the value getopt_long uses when it stores through a flag
// pointer) and none collides with 'h', '?' or ':', which the switch also receives.
enum Option {
  optionJson = 1,
  optionExplain,
  optionServices,
  optionFilters,
  optionSend,
  optionReturn,
  optionLanguage,
  optionSpell,
  optionHelp,
  optionVersion
};

// Every flag pointer is null, so getopt_long returns the entry's val; the all-null entry ends the
// table as getopt_long requires.
constexpr struct option longOptions[] = {{"json", no_argument, nullptr, optionJson},
                                         {"explain", no_argument, nullptr, optionExplain},
                                         {"services", no_argument, nullptr, optionServices},
                                         {"filters", no_argument, nullptr, optionFilters},
                                         {"send", required_argument, nullptr, optionSend},
                                         {"return", required_argument, nullptr, optionReturn},
                                         {"language", required_argument, nullptr, optionLanguage},
                                         {"spell", required_argument, nullptr, optionSpell},
                                         {"help", no_argument, nullptr, optionHelp},
                                         {"version", no_argument, nullptr, optionVersion},
                                         {nullptr, 0, nullptr, 0}};

// Why getopt_long refused an argument, in our own words (its own messages
// are turned off so that every usage error looks alike).
std::string refusal(const std::string& argument) {
  // Anything not beginning with "--" is reported whole, as in "unknown option -x".
  if (argument.rfind("--", 0) != 0) return "unknown option " + argument;
  // The name is the text between "--" and any '=': "--send=TYPE" gives "send", "--lang" gives
  // "lang".
  std::string name =
      argument.substr(2, argument.find('=') == std::string::npos ? std::string::npos : argument.find('=') - 2);
  const struct option* match = nullptr;
  int matches = 0;
  // An exact name wins at once; otherwise every option the name is a prefix of is counted. "--se"
  // matches services and send and is ambiguous, while "--sp" matches only spell. An empty name
  // ("--=x") matches nothing.
  for (const struct option* o = longOptions; o->name != nullptr; ++o) {
    if (name == o->name) {
      match = o;
      matches = 1;
      break;
    }
    if (!name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      match = o;
      ++matches;
    }
  }
  if (matches > 1) return "ambiguous option " + argument;
  if (matches == 0) return "unknown option " + argument;
  // With one match, the kind of refusal follows from the option: one needing a value must have
  // lacked it ("--send" last), and one taking none must have been given "=value" ("--json=1").
  if (match->has_arg == required_argument) return std::string("--") + match->name + " needs a value";
  return std::string("--") + match->name + " takes no value";
}

// What the command line asks for.
struct InspectorOptions {
  bool json = false;
  bool explain = false;
  // No mode means a plain inspection of the cache; operands collect every non-option argument in
  // order.
  std::optional<CacheQuery::Mode> mode;
  CacheQuery query;
  std::vector<std::string> operands;
};

// Reads the arguments into options; a status when the run ends here (help,
// version, a usage error).
std::optional<int> readArguments(const std::vector<std::string>& arguments, InspectorOptions& options) {
  CacheQuery& query = options.query;
  std::optional<CacheQuery::Mode>& mode = options.mode;
  // getopt_long permutes its argv: it gets copies, so arguments stay as given.
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv;
  // argv points into copies, so copies must outlive the scan; the trailing null is the terminator
  // getopt_long expects, and argc does not count it.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(copies.size());
  optind = 0;  // a fresh scan, also when called again in one process
  opterr = 0;
  for (;;) {
    // The leading ':' makes a missing value come back as ':' rather than '?'; 'h' is the only
    // short option.
    int option = getopt_long(argc, argv.data(), ":h", longOptions, nullptr);
    if (option == -1) break;
    // optarg is taken before the next call replaces it; it is null for options that take no value.
    const char* value = optarg;
    switch (option) {
      case 'h':
      case optionHelp:
        std::fputs(usage, stdout);
        std::fputs("\n", stdout);
        std::fputs(help, stdout);
        return 0;
      case optionVersion:
        std::printf("offerscan-inspect %s (cache format version %d)\n", OFFERSCAN_VERSION, offercache_format_version());
        return 0;
      case optionJson:
        options.json = true;
        break;
      case optionExplain:
        options.explain = true;
        break;
      case optionServices:
      case optionFilters:
      case optionSpell:
        // A second mode option is refused even when it repeats the first, as in "--spell en
        // --spell fr".
        if (mode) return usageError("one of --services, --filters and --spell at most");
        mode = option == optionServices  ? CacheQuery::Mode::services
               : option == optionFilters ? CacheQuery::Mode::filters
                                         : CacheQuery::Mode::spellCheckers;
        // Only --spell carries its subject as a value; the types of --filters come from the
        // operands in checkQueryOptions.
        if (option == optionSpell) query.language = value;
        break;
      case optionSend:
        query.sendTypes.push_back(value);
        break;
      case optionReturn:
        query.returnTypes.push_back(value);
        break;
      case optionLanguage:
        query.languages.push_back(value);
        break;
      default:
        // '?' or ':'. A short option is named by optopt; a long one is the
        // argument just passed.
        if (optopt >= ' ' && optopt < 127 && option == '?')
          return usageError(std::string("unknown option -") + char(optopt));
        // getopt_long has already advanced optind past the refused argument, so optind - 1 indexes
        // it.
        return usageError(refusal(argv[static_cast<std::size_t>(optind - 1)]));
    }
  }
  // getopt_long has moved the operands behind the options and consumed any "--", so everything
  // from optind on is FILE or DIRs.
  for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return std::nullopt;
}

// The rules between the options of a cache query; a filter query takes its
// types from the operands. A status for a usage error.
std::optional<int> checkQueryOptions(InspectorOptions& options) {
  CacheQuery& query = options.query;
  const std::optional<CacheQuery::Mode>& mode = options.mode;
  std::vector<std::string>& operands = options.operands;
  // A missing mode also compares unequal to services, so --send without any mode option is refused
  // here.
  if ((!query.sendTypes.empty() || !query.returnTypes.empty()) && mode != CacheQuery::Mode::services) {
    return usageError("--send and --return go with --services");
  }
  if (!query.languages.empty() && !mode) return usageError("--language goes with --services, --filters or --spell");
  // Operands read FROM [TO [FILE]]: "--filters a b c" gives from "a", to "b" and leaves "c" as the
  // cache file; "--filters a" leaves to empty, meaning any type. At most two are removed, so one
  // file operand at most remains.
  if (mode == CacheQuery::Mode::filters) {
    if (operands.empty()) return usageError("--filters needs a type");
    if (operands.size() > 3) return usageError("one cache file at most");
    query.from = operands[0];
    if (operands.size() > 1) query.to = operands[1];
    operands.erase(operands.begin(),
                   operands.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(operands.size(), 2)));
  }
  // After the filter operands are removed, this limits every mode, and plain inspection, to one
  // cache file.
  if (operands.size() > 1) return usageError("one cache file at most");
  return std::nullopt;
}

}  // namespace

int runInspector(const std::vector<std::string>& arguments) {
  InspectorOptions options;
  if (std::optional<int> status = readArguments(arguments, options)) return *status;
  if (options.explain) {
    // With --explain the operands are search directories, not a cache file, so no query mode can
    // go with it.
    if (options.mode) return usageError("--explain goes with no option but --json");
    return explainSearch(options.operands, options.json);
  }
  if (std::optional<int> status = checkQueryOptions(options)) return *status;
  // The first operand names the cache; without one the library opens the user's installed cache.
  offercache* cache = openCache(options.operands.empty() ? std::nullopt : std::optional(options.operands[0]));
  if (cache == nullptr) return 1;
  // The mode is copied only after the checks pass; otherwise query.mode keeps its default of
  // services.
  if (options.mode) options.query.mode = *options.mode;
  // If printing runs out of memory, status stays 1, so the run exits as for an unreadable cache.
  int status = 1;
  try {
    status = options.mode ? answerCacheQuery(cache, options.query, options.json) : inspectCache(cache, options.json);
  } catch (const std::bad_alloc&) {
    // Standard output is flushed first so that anything already printed is written out before the
    // error message.
    std::fflush(stdout);
    std::fprintf(stderr, "offerscan-inspect: out of memory.\n");
  }
  // Reached on every path once the cache is open, including after an allocation failure.
  offercache_close(cache);
  return status;
}
