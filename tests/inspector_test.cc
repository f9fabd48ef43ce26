// SPDX-License-Identifier: MIT
// offerscan-inspect: its dump, its checks, its JSON and its explanations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "offerscan_version.h"
#include "provider_fixtures.h"
#include "run_helper.h"
#include "sparse_file.h"
#include "synthetic_cache.h"
#include "under_sanitizer.h"

namespace {

// Relative to the tree's root; providers written under it are found in a search directory by the
// runs below.
const std::string services = "home/Library/Services";

// Wraps one or more dictionary texts, comma separated, in the TPServices array of a property list,
// so a case states only its services.
std::string servicesPlist(const std::string& dictionaries) { return "{ TPServices = (" + dictionaries + "); }"; }

// A tree whose cache has several groups, translations, key equivalents and
// a service from request text.
void addMixedProviders(const TempTree& tree) {
  // One bundle gives two services: a message with a French title and a key equivalent, and a
  // filter read through a map file with one send and one return type.
  tree.write(services + "/Mail.app/Info.plist",
             servicesPlist("{ TPMessage = mail; TPPortName = Mail; TPSendTypes = (TRAsciiPboardType); "
                           "TPMenuItem = { default = \"Mail It\"; French = Poster; }; "
                           "TPKeyEquivalent = { default = M; }; },"
                           "{ TPFilter = toText; TPPortName = Conv; TPInputMechanism = TPMapFile; "
                           "TPSendTypes = (a); TPReturnTypes = (b); }"));
  // Translates the title "Poster" that the default menu item of Mail names under its French key.
  tree.write(services + "/Mail.app/French.lproj/ServicesMenu.strings", "\"Poster\" = \"Poster (fr)\";\n");
  // A plain file with no property list is read as request text, one "Key: value" line per field.
  tree.write(services + "/Tool", "Message: count\nPort: Tool\nSend Type: TRAsciiPboardType\nMenu Item: Count\n");
}

// Turns the UTF-8 of a JSON string back into the single bytes the cache holds. Any byte of 0x80 or
// above is taken as the lead of a two-byte sequence and consumes the next byte: its low two bits
// become the top of the result and the next byte's low six bits the rest. For example, C3 A9 gives
// (0x03 << 6) | 0x29 = 0xE9.
std::string latin1(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  return bytes;
}

// The inspector with no operand must print, byte for byte, the dump that the verbose run printed.
// It reads the tree's cache path by default, as the explicit operand at the end confirms.
TEST(Inspector, PrintsTheDumpOfTheRunThatMadeTheCache) {
  TempTree tree;
  addMixedProviders(tree);
  RunResult run = runOfferscanBinary(tree, {"-v"});
  ASSERT_EQ(run.status, 0);
  ASSERT_NE(run.out, "");
  RunResult inspectDefault = runInspectBinary(tree, {});
  EXPECT_EQ(inspectDefault.status, 0);
  EXPECT_EQ(inspectDefault.err, "");
  EXPECT_EQ(inspectDefault.out, run.out);
  EXPECT_EQ(runInspectBinary(tree, {tree.cachePath()}).out, run.out);
}

// A run over a tree with no providers still installs a cache, and the inspector accepts it. Its
// dump is empty, and its JSON carries a current header with zero entries.
TEST(Inspector, AnEmptyCacheIsValidAndPrintsNothing) {
  TempTree tree;
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  RunResult inspect = runInspectBinary(tree, {});
  EXPECT_EQ(inspect.status, 0);
  EXPECT_EQ(inspect.out, "");
  // Still a cache of the current format, not of a version 0.
  RunResult json = runInspectBinary(tree, {"--json"});
  ASSERT_EQ(json.status, 0);
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(document["header"]["version"], 3);
  EXPECT_EQ(document["header"]["entryCount"], 0);
  EXPECT_EQ(document["entries"], nlohmann::ordered_json::array());
  // The output equals its own reparse dumped with two-space indentation, so the inspector's layout
  // matches that of the JSON library.
  EXPECT_EQ(json.out, document.dump(2) + "\n");
}

// Each corruption starts from a copy of a valid cache, and the inspector must name the first rule
// it breaks and the byte at which checking failed.
TEST(Inspector, NamesTheFirstBrokenRuleOfACorruptCache) {
  TempTree tree;
  addMixedProviders(tree);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  const std::string cache = readValidCache(tree);
  // Reads the 32-bit big-endian word at the given byte of the valid cache.
  auto word = [&](std::size_t at) {
    return uint32_t{static_cast<unsigned char>(cache[at])} << 24 |
           uint32_t{static_cast<unsigned char>(cache[at + 1])} << 16 |
           uint32_t{static_cast<unsigned char>(cache[at + 2])} << 8 | static_cast<unsigned char>(cache[at + 3]);
  };
  // Writes value as a 32-bit big-endian word into bytes, matching how word reads it.
  auto put32 = [](std::string& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  // The header word at byte 36 is read as the offset of the heads list, which one case overwrites.
  const std::size_t headsOffset = word(36);
  struct Case {
    const char* rule;
    std::function<void(std::string&)> corrupt;
    std::size_t offset;
  };
  // Entries follow the 44-byte header at a stride of 48, as the offsets 44, 44 + 48 and 44 + 96
  // show. A truncation is reported at the byte where checking stopped: a file cut to 30 bytes is
  // reported at byte 30, while one missing its last word is reported at byte 24 of the header. The
  // sendTypes case flips one bit at byte 21 of the second entry and is reported at byte 20, where
  // that field starts.
  const Case cases[] = {
      {"version is not 3", [&](std::string& b) { put32(b, 0, 4); }, 0},
      {"file shorter than the 44-byte header", [](std::string& b) { b.resize(30); }, 30},
      {"list area does not end the file", [](std::string& b) { b.resize(b.size() - 4); }, 24},
      {"string area empty or past the end of the file", [&](std::string& b) { put32(b, 16, 1u << 20); }, 16},
      {"message is not the offset of a string", [&](std::string& b) { put32(b, 44, word(44) + 1); }, 44},
      {"list area does not end with a terminator", [&](std::string& b) { put32(b, b.size() - 4, 1); },
       cache.size() - 4},
      {"heads list disagrees with isHead", [&](std::string& b) { put32(b, headsOffset, 2); }, headsOffset},
      {"sendTypes: list index names an empty list", [&](std::string& b) { b[44 + 48 + 21] ^= 1; }, 44 + 48 + 20},
      // The third entry (from the request text) follows the first in its group.
      {"next chain leaves its type group",
       [&](std::string& b) { b.replace(44 + 96 + 20, 2, b.substr(44 + 48 + 20, 2)); }, 44 + 96 + 20},
  };
  // Every case rewrites the same file, so each check sees only its own corruption.
  for (const Case& c : cases) {
    std::string corrupt = cache;
    c.corrupt(corrupt);
    std::string path = tree.write("corrupt.cache", corrupt);
    RunResult inspect = runInspectBinary(tree, {path});
    EXPECT_EQ(inspect.status, 1) << c.rule;
    // The message pins the exact wording of the rule and the decimal byte offset.
    EXPECT_EQ(inspect.err, "offerscan-inspect: " + path + ": invalid cache: " + c.rule + " (byte " +
                               std::to_string(c.offset) + ")\n");
    EXPECT_EQ(inspect.out, "");
  }
  // An unreadable path is reported with the system's error text rather than as an invalid cache.
  RunResult missing = runInspectBinary(tree, {tree.path() + "/none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "offerscan-inspect: " + tree.path() + "/none: cannot open: No such file or directory\n");
}

// Property-list octal escapes, raw UTF-8 bytes and a \U escape all reach the cache. The JSON must
// carry each cache byte as the character with the same number, so latin1 recovers the exact bytes.
TEST(Inspector, JsonParsesAndGivesBackTheExactStrings) {
  TempTree tree;
  addMixedProviders(tree);
  // ISO-8859-1 and UTF-8 bytes in names: both must come back byte for byte.
  tree.write(services + "/Caf\xE9.plist",
             servicesPlist("{ TPMessage = \"caf\\351\"; TPPortName = \"\xC3\xA9t\xC3\xA9\"; TPSendTypes = (x); "
                           "TPMenuItem = { default = \"\\U03A9\"; }; TPTimeout = 250; TPActivateProvider = no; }"));
  // The file name holds byte 0xE9, so its provider sorts before Mail.app.
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  DecodedCache cache = decodedCache(tree);
  RunResult inspect = runInspectBinary(tree, {"--json"});
  ASSERT_EQ(inspect.status, 0);
  nlohmann::json document = nlohmann::json::parse(inspect.out);
  // Written entry by entry, yet laid out as one indented document.
  EXPECT_EQ(inspect.out, nlohmann::ordered_json::parse(inspect.out).dump(2) + "\n");
  EXPECT_EQ(document["header"]["version"], 3);
  ASSERT_EQ(document["entries"].size(), cache.entries.size());
  EXPECT_EQ(document["heads"].get<std::vector<uint32_t>>(), cache.heads);
  for (std::size_t i = 0; i < cache.entries.size(); ++i) {
    const nlohmann::json& e = document["entries"][i];
    const DecodedEntry& expected = cache.entries[i];
    // The plist's "caf\351" is stored as byte 0xE9, shown in JSON as U+00E9 and turned back by
    // latin1. The expected values come from decoding the cache directly.
    EXPECT_EQ(latin1(e["message"]), expected.message);
    EXPECT_EQ(latin1(e["port"]), expected.port);
    std::vector<std::string> sendTypes;
    for (const auto& t : e["sendTypes"]) sendTypes.push_back(latin1(t));
    EXPECT_EQ(sendTypes, expected.sendTypes);
    ASSERT_EQ(e["menuItems"].size(), expected.menuItems.size());
    for (std::size_t m = 0; m < expected.menuItems.size(); ++m) {
      EXPECT_EQ(latin1(e["menuItems"][m]["title"]), expected.menuItems[m].second);
    }
    EXPECT_EQ(e["timeout"], expected.timeout);
    EXPECT_EQ(e["isHead"], expected.isHead);
  }
  const nlohmann::json& cafe = document["entries"][0];  // "Caf\xE9.plist" sorts first
  EXPECT_EQ(cafe["message"], "caf\u00e9");
  EXPECT_EQ(cafe["kind"], "message");
  // TPActivateProvider = no gives noActivate, and reading from a .plist file gives
  // fromPropertyList.
  EXPECT_EQ(cafe["flags"], nlohmann::json({"noActivate", "fromPropertyList"}));
  // Mail's filter dictionary comes third, after the Café entry and Mail's message.
  EXPECT_EQ(document["entries"][2]["kind"], "filter");
}

// --explain judges every provider and service without writing anything. In this tree the providers
// come out in name order: Broken, Folder, Rules.plist, Text.
TEST(Inspector, ExplainsWhyEachServiceWasDroppedAndWritesNothing) {
  TempTree tree;
  // Mode 0755 makes the file executable although its content is not a program, so the badExe
  // service has an executable that exists but cannot run.
  std::string notRunnable = tree.write("tools/plain", "not a program\n", 0755);
  std::string bundle = tree.write(
      services + "/Rules.plist",
      servicesPlist("{ TPMessage = ok; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = Ok; }; },"
                    "{ TPMessage = noMenu; TPPortName = P; TPSendTypes = (s); },"
                    "{ TPMessage = noPort; TPSendTypes = (s); TPMenuItem = { default = M; }; },"
                    "{ TPMessage = noTypes; TPPortName = P; TPMenuItem = { default = M; }; },"
                    "{ TPMessage = badExe; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = M; }; "
                    "TPExecutable = \"" +
                    notRunnable +
                    "\"; },"
                    "{ TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = M; }; },"
                    "{ TPFilter = f; TPPortName = P; TPSendTypes = (s); },"
                    "{ TPSpellChecker = speller; TPExecutable = /bin/sh; }"));
  // Request text with a port and no message, dropped for the missing message.
  std::string text = tree.write(services + "/Text", "Port: x\n");
  // TPServices is a string rather than an array, so the whole file is skipped rather than stopping
  // the search.
  std::string broken = tree.write(services + "/Broken.plist", "{ TPServices = \"x\"; }");
  // An empty directory gives neither a services property list nor request text, so it is skipped.
  std::string nothing = tree.mkdir(services + "/Folder");
  RunResult explain = runInspectBinary(tree, {"--explain"});
  EXPECT_EQ(explain.status, 0);
  // The totals line counts 2 providers read (Rules.plist and Text), 1 service accepted, 8 services
  // dropped (7 from Rules.plist and 1 from Text) and 2 files skipped (Broken.plist and Folder).
  EXPECT_EQ(explain.out, broken + ": skipped: the services property list is not an array\n" + nothing +
                             ": skipped: no services property list and no request text\n" + bundle +
                             ": property-list file\n"
                             "  ok: accepted\n"
                             "  noMenu: dropped: no menu item\n"
                             "  noPort: dropped: no port\n"
                             "  noTypes: dropped: no send or return types\n"
                             "  badExe: dropped: executable not runnable: " +
                             notRunnable +
                             "\n"
                             "  (no message): dropped: no message\n"
                             "  f: dropped: no return types\n"
                             "  speller: dropped: no languages or user data\n" +
                             text +
                             ": plain file\n"
                             "  (no message): dropped: no message\n"
                             "2 providers read, 1 services accepted, 8 services dropped, 2 files skipped\n");
  // Explaining leaves neither a cache nor a lock behind.
  EXPECT_FALSE(fileExists(tree.cachePath()));
  EXPECT_FALSE(fileExists(tree.lockPath()));

  // The same explanation as JSON: one object a line, in the order of the search.
  RunResult json = runInspectBinary(tree, {"--explain", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  std::vector<nlohmann::json> lines;
  std::istringstream stream(json.out);
  // With --json, --explain writes one JSON object per line instead of one document, so each line
  // is parsed separately.
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 4u) << json.out;
  EXPECT_EQ(lines[0],
            nlohmann::json(
                {{"path", broken}, {"outcome", "skipped"}, {"reason", "the services property list is not an array"}}));
  EXPECT_EQ(lines[1]["path"], nothing);
  EXPECT_EQ(lines[1]["outcome"], "skipped");
  EXPECT_EQ(lines[2]["path"], bundle);
  EXPECT_EQ(lines[2]["outcome"], "read");
  EXPECT_EQ(lines[2]["road"], "property-list file");
  const nlohmann::json& judged = lines[2]["services"];
  // Each of the eight dictionaries of Rules.plist has its own object, in file order.
  ASSERT_EQ(judged.size(), 8u);
  EXPECT_EQ(judged[0], nlohmann::json({{"message", "ok"}, {"outcome", "accepted"}}));
  EXPECT_EQ(judged[1], nlohmann::json({{"message", "noMenu"}, {"outcome", "dropped"}, {"reason", "no menu item"}}));
  EXPECT_EQ(judged[4]["reason"], "executable not runnable: " + notRunnable);
  // A service without a message has a JSON null as its message, where the text form prints "(no
  // message)".
  EXPECT_EQ(judged[5], nlohmann::json({{"message", nullptr}, {"outcome", "dropped"}, {"reason", "no message"}}));
  EXPECT_EQ(lines[3],
            nlohmann::json({{"path", text},
                            {"outcome", "read"},
                            {"road", "plain file"},
                            {"services", {{{"message", nullptr}, {"outcome", "dropped"}, {"reason", "no message"}}}}}));
  EXPECT_FALSE(fileExists(tree.cachePath()));
}

// A value that ends a run: the provider that holds it is the last object.
TEST(Inspector, ExplainAsJsonNamesTheProviderThatStopsTheSearch) {
  // A.plist is valid, B.plist has a TPMenuItem that is not a dictionary, and C.plist sorts after
  // B.plist.
  TempTree tree;
  std::string good =
      tree.write(services + "/A.plist", servicesPlist("{ TPMessage = a; TPPortName = P; "
                                                      "TPSendTypes = (s); TPMenuItem = { default = A; }; }"));
  std::string bad =
      tree.write(services + "/B.plist", servicesPlist("{ TPMessage = b; TPPortName = P; TPMenuItem = x; }"));
  tree.write(services + "/C.plist", servicesPlist("{ TPMessage = c; }"));
  RunResult json = runInspectBinary(tree, {"--json", "--explain"});
  // The inspector still ends with status 0. It prints the malformed-value warning on standard
  // error and closes its output with a "stopped" object naming B.plist.
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.err.find("Malformed services plist"), std::string::npos) << json.err;
  std::vector<nlohmann::json> lines;
  std::istringstream stream(json.out);
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
  // C.plist never appears, because the search ends at B.plist.
  ASSERT_EQ(lines.size(), 2u) << json.out;
  EXPECT_EQ(lines[0]["path"], good);
  EXPECT_EQ(lines[0]["outcome"], "read");
  EXPECT_EQ(lines[1]["path"], bad);
  EXPECT_EQ(lines[1]["outcome"], "stopped");
  // The reason names the status 1 that a scanning run would end with on this value.
  EXPECT_NE(lines[1]["reason"].get<std::string>().find("status 1"), std::string::npos);
}

// The cache comes from the examples shipped with the sources. Each output line holds a title, key,
// port and message, separated by tabs.
TEST(Inspector, AnswersTheQuestionsOfAMenuThroughTheLibrary) {
  TempTree tree;
  ASSERT_EQ(runOfferscanBinary(tree, {std::string(OFFERSCAN_SOURCE_DIR) + "/examples/Services"}).status, 0);
  const std::string countWords = "Compter les mots\tW\tWordCount\tcountWords\n";
  const std::string countLines = "Count Lines\tL\tCountLines\tcountLines\n";
  const std::string upcase = "upcase\t\tTRUNIXSTDIO\tupcase\n";
  const std::string rich = "Tarn Rich Text Format v1.0 pasteboard type";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // As the expected outputs show, a language with no translation falls through to the next
  // --language, and "french" matches the French titles. A --return type keeps only services that
  // return it, and without a language the default title appears. With --filters, an empty return
  // type gives the same answer as rich text, while asking for the same type to itself finds
  // nothing.
  const Case cases[] = {
      {{"--services", "--send", "TPStringPboardType", "--language", "French"}, countWords + countLines},
      {{"--services", "--send", "nothing", "--send", "TPStringPboardType", "--language", "German", "--language",
        "french"},
       countWords + countLines},
      {{"--services", "--send", "TPStringPboardType", "--return", rich, tree.cachePath()},
       "Count Words\tW\tWordCount\tcountWords\n" + countLines},
      {{"--services"}, ""},
      {{"--filters", "TPStringPboardType"}, upcase},
      {{"--filters", "TPStringPboardType", rich, tree.cachePath()}, upcase},
      {{"--filters", "TPStringPboardType", "", tree.cachePath()}, upcase},
      {{"--filters", "TPStringPboardType", "TPStringPboardType"}, ""},
      {{"--spell", "English"}, ""},
      // getopt_long: values after "=", options among the operands, and
      // long options shortened while they stay unambiguous.
      {{"--services", "--send=TPStringPboardType", "--language=French"}, countWords + countLines},
      {{tree.cachePath(), "--serv", "--sen", "TPStringPboardType", "--lang", "French"}, countWords + countLines},
      {{"--filters", "TPStringPboardType", rich, "--", tree.cachePath()}, upcase},
      {{"--spell=English"}, ""},
  };
  for (const Case& c : cases) {
    RunResult inspect = runInspectBinary(tree, c.arguments);
    EXPECT_EQ(inspect.status, 0) << c.arguments[0] << ": " << inspect.err;
    EXPECT_EQ(inspect.out, c.out) << c.arguments.size();
  }
  // With --json the matching services come as one array of objects, in the same order as the text
  // form.
  RunResult json = runInspectBinary(tree, {"--json", "--services", "--send", "TPStringPboardType"});
  ASSERT_EQ(json.status, 0);
  nlohmann::json services = nlohmann::json::parse(json.out);
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0]["number"], 2);
  EXPECT_EQ(services[0]["title"], "Count Words");
  EXPECT_EQ(services[0]["key"], "W");
  // 87 is the character code of the key equivalent W.
  EXPECT_EQ(services[0]["keyCode"], 87);
  EXPECT_EQ(services[1]["message"], "countLines");
  EXPECT_EQ(services[1]["port"], "CountLines");
  EXPECT_EQ(services[1]["kind"], "message");
  // A broken cache is refused by every mode alike.
  std::string broken = tree.write("broken", std::string("\0\0\0\2", 4));
  RunResult refused = runInspectBinary(tree, {"--services", broken});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "offerscan-inspect: " + broken + ": invalid cache: file shorter than the 44-byte header (byte 4)\n");
}

// Wrong usage ends with status 2 and the usage text on standard error, while help and version end
// with 0 and print to standard output.
TEST(Inspector, UsageHelpAndVersion) {
  TempTree tree;
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {{{"--bogus"}, 2},
                        {{"a", "b"}, 2},
                        {{"--explain", "--filters"}, 2},
                        {{"--send", "T"}, 2},
                        {{"--services", "--spell", "en"}, 2},
                        {{"--filters"}, 2},
                        {{"--filters", "a", "b", "c", "d"}, 2},
                        {{"--services", "--language"}, 2},
                        {{"--language", "fr"}, 2},
                        {{"--explain", "--services"}, 2},
                        {{"-x"}, 2},
                        {{"--help"}, 0},
                        {{"-h"}, 0},
                        {{"--version"}, 0}};
  for (const Case& c : cases) {
    RunResult inspect = runInspectBinary(tree, c.arguments);
    EXPECT_EQ(inspect.status, c.status) << c.arguments[0];
    if (c.status == 2) {
      EXPECT_NE(inspect.err.find("usage: offerscan-inspect"), std::string::npos);
    } else {
      EXPECT_NE(inspect.out, "");
    }
  }
  // The short and long help options print the same text.
  EXPECT_EQ(runInspectBinary(tree, {"-h"}).out, runInspectBinary(tree, {"--help"}).out);
  // Each refusal says what was wrong on its first line.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"--s", "x"}, "ambiguous option --s"},
      {{"--json=1"}, "--json takes no value"},
      {{"--services", "--send"}, "--send needs a value"},
      {{"--bogus=x"}, "unknown option --bogus=x"},
      {{"-x"}, "unknown option -x"},
      {{"--explain", "--spell", "en"}, "--explain goes with no option but --json"},
  };
  // Only the first line of standard error is compared; the usage text may follow it.
  for (const auto& [arguments, problem] : refusals) {
    RunResult inspect = runInspectBinary(tree, arguments);
    EXPECT_EQ(inspect.status, 2) << problem;
    EXPECT_EQ(inspect.err.substr(0, inspect.err.find('\n')), "offerscan-inspect: " + problem);
  }
  // The version line also names the cache format version, 3, that this build reads.
  EXPECT_EQ(runInspectBinary(tree, {"--version"}).out,
            std::string("offerscan-inspect ") + OFFERSCAN_VERSION + " (cache format version 3)\n");
}

// Runs offerscan-inspect with its standard output on the file at outputPath.
RunResult inspectInto(const TempTree& tree, const std::vector<std::string>& arguments, const char* outputPath,
                      const std::string& shellPrefix = "") {
  // The time limit is far beyond any run and is reached only by a hang.
  RunOptions options;
  options.timeLimitSeconds = 120;
  // O_CLOEXEC keeps this descriptor in the child only where the run helper installs it as standard
  // output, not as an extra open file.
  options.standardOutput = ::open(outputPath, O_WRONLY | O_CLOEXEC);
  EXPECT_GE(options.standardOutput, 0);
  std::vector<std::string> command = arguments;
  // With no prefix the inspector runs directly. Otherwise a shell first runs the prefix, for
  // example a ulimit.
  if (shellPrefix.empty()) {
    options.program = OFFERSCAN_INSPECT_BINARY;
  } else {
    options.program = "/bin/sh";
    // The shell gets the inspector's path as $0 and the arguments as $@. After the prefix
    // succeeds, exec replaces the shell with the inspector, so a memory limit set by the prefix
    // applies to the inspector itself.
    command.insert(command.begin(), {"-c", shellPrefix + " && exec \"$0\" \"$@\"", OFFERSCAN_INSPECT_BINARY});
  }
  RunResult result = runOfferscanBinary(tree, command, options);
  ::close(options.standardOutput);
  return result;
}

// Writing to /dev/full always fails for lack of space, so every mode, help and version included,
// must notice the failed write and end with status 1.
TEST(Inspector, EveryModeFailsWhenItsOutputIsLost) {
  TempTree tree;
  addMixedProviders(tree);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  const std::vector<std::vector<std::string>> modes = {{},
                                                       {"--json"},
                                                       {"--services", "--send", "TPStringPboardType"},
                                                       {"--json", "--services"},
                                                       {"--filters", "a"},
                                                       {"--explain"},
                                                       {"--help"},
                                                       {"--version"}};
  for (const std::vector<std::string>& arguments : modes) {
    RunResult inspect = inspectInto(tree, arguments, "/dev/full");
    EXPECT_EQ(inspect.status, 1) << (arguments.empty() ? "dump" : arguments[0]);
    EXPECT_NE(inspect.err.find("offerscan-inspect: error writing standard output.\n"), std::string::npos)
        << inspect.err;
  }
}

// The JSON of the largest cache the format holds is written entry by entry:
// its memory stays near the file's size, far below the document's.
TEST(Inspector, JsonOfTheLargestCacheStaysWithinAMemoryLimit) {
  // The sanitizer's own allocations would exceed any useful address-space limit, so the test is
  // skipped under sanitizers.
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory exceeds any useful limit";
  TempTree tree;
  // 32767 is the largest entry count a cache may hold, as the range in the entry-count message
  // below shows.
  std::vector<uint8_t> largest = syntheticCache(32767, 1024);
  const std::string file = tree.write("largest", std::string(largest.begin(), largest.end()));
  // The limit is in KiB, as ulimit -v takes it: 48 MiB for the program itself plus the file's
  // size. A whole JSON document built in memory would far exceed it.
  const std::string limitKiB = std::to_string(48 * 1024 + largest.size() / 1024);
  RunResult inspect = inspectInto(tree, {"--json", file}, "/dev/null", "ulimit -v " + limitKiB);
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_EQ(inspect.err, "");
}

// Every mode reads the cache through the library, within its bound: a
// sparse file above the limit is refused by its size, one at the limit is
// read once (64 MiB) and refused by the check, each under a memory limit
// that two copies of the largest readable file would pass.
TEST(Inspector, EveryModeReadsAHugeSparseCacheWithinItsBound) {
  // Each run gets an address-space limit, which the sanitizer's allocations would exceed, so the
  // test is skipped under sanitizers.
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory exceeds any useful limit";
  TempTree tree;
  std::string huge = tree.path() + "/huge";
  // 4290 MiB is 4,498,391,040 bytes, above 2^32. The file holds only its first bytes, so creating
  // it takes little disk space.
  writeSparseFile(huge, std::string("\0\0\0\3", 4), uint64_t{4290} << 20);
  std::string limit = tree.path() + "/limit";
  // 67108864 bytes is exactly 64 MiB, the largest size the inspector reads. After the version word
  // 3 the bytes are zero, so the check stops at the entry count at byte 4.
  writeSparseFile(limit, std::string("\0\0\0\3", 4), 67108864);
  // (48 + 64 + 32) MiB is 147456 KiB. That leaves 96 MiB above the base: enough for one 64 MiB
  // read, but not for two copies.
  const std::string limitKiB = std::to_string(48 * 1024 + 64 * 1024 + 32 * 1024);
  std::string errors = tree.path() + "/errors";
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, {"--json"}, {"--services"}, {"--filters", "T", ""}}) {
    std::vector<std::string> arguments = mode;
    arguments.push_back(huge);
    // The huge file is refused for its size alone, before any of it is read.
    RunResult refused = inspectInto(tree, arguments, "/dev/null", "ulimit -v " + limitKiB);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "offerscan-inspect: " + huge + ": larger than 67108864 bytes\n");
    // The same arguments are reused with only the operand swapped for the file at the limit.
    arguments.back() = limit;
    RunResult checked = inspectInto(tree, arguments, "/dev/null", "ulimit -v " + limitKiB);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err,
              "offerscan-inspect: " + limit + ": invalid cache: entry count not between 1 and 32767 (byte 4)\n");
  }
}

}  // namespace
