// SPDX-License-Identifier: MIT
// liboffercache against caches the program builds: the group walk gives
// what a scan of every entry gives, a handle sees a newly installed cache,
// any file opens or is refused under a tight memory limit, and the C example
// lists the Services menu of examples/Services.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cache/cache_decoder.h"
#include "cache/offercache.h"
#include "cache_bytes_fixture.h"
#include "provider_fixtures.h"
#include "run_helper.h"
#include "sparse_file.h"
#include "synthetic_cache.h"
#include "under_sanitizer.h"

namespace {

// The pools are small so that services share types and languages and the type groups repeat.
const std::vector<std::string> typePool = {"t0", "t1", "t2", "t3", "t4", "t5"};
const std::vector<std::string> languagePool = {"en", "fr", "de", "sv"};

// Every name is followed by a comma, so ("a", "b") becomes "(a,b,)" and an empty list becomes
// "()".
std::string plistList(const std::vector<std::string>& names) {
  std::string text = "(";
  for (const std::string& name : names) text += name + ",";
  return text + ")";
}

// Makes between 0 and most draws with replacement and drops repeats, so the result can be shorter
// than the number of draws; names keep their draw order.
std::vector<std::string> someOf(std::mt19937& random, const std::vector<std::string>& pool, int most) {
  std::vector<std::string> chosen;
  int count = std::uniform_int_distribution<int>(0, most)(random);
  for (int i = 0; i < count; ++i) {
    const std::string& name = pool[random() % pool.size()];
    if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
  }
  return chosen;
}

// A tree of bundles whose services draw their kinds and types from small
// pools, so that type groups repeat and interleave in the table.
void writeRandomProviders(const TempTree& tree, std::mt19937& random) {
  // A roll of 0 to 9 gives a message service 6 times in 10, a filter 2, a spell checker 1 and a
  // print filter 1. Every service of provider p shares port "P<p>".
  int providers = std::uniform_int_distribution<int>(5, 40)(random);
  for (int p = 0; p < providers; ++p) {
    std::string services;
    int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int s = 0; s < count; ++s) {
      std::string name = "s";
      name += std::to_string(p) + "_" + std::to_string(s);
      std::string port = "TPPortName = P" + std::to_string(p) + "; ";
      int kind = std::uniform_int_distribution<int>(0, 9)(random);
      if (kind < 6) {
        services += "{ TPMessage = " + name + "; " + port + "TPSendTypes = " + plistList(someOf(random, typePool, 2)) +
                    "; TPReturnTypes = " + plistList(someOf(random, typePool, 2)) +
                    "; TPMenuItem = { default = " + name + "; }; },";
      } else if (kind < 8) {
        services += "{ TPFilter = " + name + "; " + port + "TPSendTypes = " + plistList(someOf(random, typePool, 2)) +
                    "; TPReturnTypes = " + plistList(someOf(random, typePool, 2)) + "; },";
      } else if (kind < 9) {
        // The decoded entry keeps a spell checker's languages in sendTypes, which is where the
        // expectation below looks for them.
        services += "{ TPSpellChecker = " + name + "; " + port +
                    "TPLanguages = " + plistList(someOf(random, languagePool, 3)) + "; },";
      } else {
        services += "{ TPPrintFilter = " + name + "; " + port +
                    "TPSendTypes = " + plistList(someOf(random, typePool, 1)) + "; },";
      }
    }
    tree.write("home/Library/Services/B" + std::to_string(p) + ".app/Info.plist",
               "{ TPServices = (" + services + "); }");
  }
}

// The flags are tested in a fixed order: spell checker, then filter, then print filter; anything
// else is a message service.
offercache_kind kindOf(uint16_t flags) {
  if (flags & OFFERCACHE_IS_SPELL_CHECKER) return OFFERCACHE_SPELL_CHECKER;
  if (flags & OFFERCACHE_IS_FILTER) return OFFERCACHE_FILTER;
  if (flags & OFFERCACHE_IS_PRINT_FILTER) return OFFERCACHE_PRINT_FILTER;
  return OFFERCACHE_MESSAGE;
}

// An entry with no types meets any query; otherwise one of its types must be wanted, so a query
// with no types matches only entries with no types.
bool meets(const std::vector<std::string>& list, const std::vector<std::string>& wanted) {
  if (list.empty()) return true;
  return std::any_of(list.begin(), list.end(), [&](const std::string& type) {
    return std::find(wanted.begin(), wanted.end(), type) != wanted.end();
  });
}

bool holds(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Asks twice: first with no buffer to learn the count, then with a buffer of exactly that size,
// and expects the same count back.
template <typename Query>
std::vector<std::size_t> ask(Query query) {
  std::vector<std::size_t> found(query(nullptr, 0));
  EXPECT_EQ(query(found.data(), found.size()), found.size());
  return found;
}

// The pointers borrow from names, so they stay valid only while names is alive and unchanged.
std::vector<const char*> pointers(const std::vector<std::string>& names) {
  std::vector<const char*> result;
  for (const std::string& name : names) result.push_back(name.c_str());
  return result;
}

TEST(OffercacheQueries, GroupWalkGivesWhatAScanOfEveryEntryGives) {
  int queries = 0, nonEmpty = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempTree tree;
    writeRandomProviders(tree, random);
    ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
    // The scan reads the cache through the decoder, not through the library.
    DecodedCache decoded = decodedCache(tree);
    char message[512];
    offercache* cache = offercache_open(tree.cachePath().c_str(), message, sizeof message);
    ASSERT_NE(cache, nullptr) << message;
    ASSERT_EQ(offercache_entry_count(cache), decoded.entries.size());
    std::vector<std::string> namesToAsk = typePool;
    // "unknown" is a type no provider uses, so some queries must find nothing for it.
    namesToAsk.push_back("unknown");
    for (int q = 0; q < 60; ++q, ++queries) {
      std::vector<std::string> send = someOf(random, namesToAsk, 3), returns = someOf(random, namesToAsk, 3);
      std::string from = namesToAsk[random() % namesToAsk.size()], to = namesToAsk[random() % namesToAsk.size()];
      // Half the filter queries pass no target type, which the library must treat as any.
      bool anyTo = random() % 2 == 0;
      std::string language = languagePool[random() % languagePool.size()];
      std::vector<std::size_t> expectServices, expectFilters, expectSpell, expectPrint;
      // The brute-force lists are built in entry order, so each library answer must list indices
      // in ascending order.
      for (std::size_t n = 0; n < decoded.entries.size(); ++n) {
        const DecodedEntry& e = decoded.entries[n];
        offercache_kind kind = kindOf(e.flags);
        if (kind == OFFERCACHE_MESSAGE && meets(e.sendTypes, send) && meets(e.returnTypes, returns)) {
          expectServices.push_back(n);
        }
        if (kind == OFFERCACHE_FILTER && holds(e.sendTypes, from) && (anyTo || holds(e.returnTypes, to))) {
          expectFilters.push_back(n);
        }
        if (kind == OFFERCACHE_SPELL_CHECKER && holds(e.sendTypes, language)) expectSpell.push_back(n);
        if (kind == OFFERCACHE_PRINT_FILTER) expectPrint.push_back(n);
      }
      std::vector<const char*> sendNames = pointers(send), returnNames = pointers(returns);
      EXPECT_EQ(ask([&](std::size_t* found, std::size_t capacity) {
                  return offercache_services(cache, sendNames.data(), sendNames.size(), returnNames.data(),
                                             returnNames.size(), found, capacity);
                }),
                expectServices);
      EXPECT_EQ(ask([&](std::size_t* found, std::size_t capacity) {
                  return offercache_filters(cache, from.c_str(), anyTo ? nullptr : to.c_str(), found, capacity);
                }),
                expectFilters);
      EXPECT_EQ(ask([&](std::size_t* found, std::size_t capacity) {
                  return offercache_spell_checkers(cache, language.c_str(), found, capacity);
                }),
                expectSpell);
      EXPECT_EQ(ask([&](std::size_t* found, std::size_t capacity) {
                  return offercache_print_filters(cache, found, capacity);
                }),
                expectPrint);
      // Counts queries where both services and filters matched; over 12 seeds of 60 queries, more
      // than 72 of the 720 must do so.
      nonEmpty += !expectServices.empty() && !expectFilters.empty();
    }
    offercache_close(cache);
  }
  // The trees are rich enough for the answers to say something.
  EXPECT_GT(nonEmpty, queries / 10);
}

TEST(OffercacheQueries, EntriesGiveEveryFieldTheDecoderGives) {
  TempTree tree;
  std::mt19937 random(99);
  writeRandomProviders(tree, random);
  // This provider sets every optional key, so each field of the comparison is tested with a real
  // value.
  tree.write("home/Library/Services/Full.app/Info.plist",
             "{ TPServices = ({ TPMessage = full; TPPortName = FullPort; TPExecutable = /bin/sh; TPHost = h; "
             "TPUserData = ud; TPProviderName = prov; TPTimeout = -5; TPActivateProvider = NO; "
             "TPSendTypes = (t1); TPReturnTypes = (t2, t3); TPMenuItem = { default = Full; }; }); }");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  DecodedCache decoded = decodedCache(tree);
  // A null message buffer with size 0 is accepted.
  offercache* cache = offercache_open(tree.cachePath().c_str(), nullptr, 0);
  ASSERT_NE(cache, nullptr);
  bool sawFull = false;
  for (std::size_t n = 0; n < decoded.entries.size(); ++n) {
    const DecodedEntry& e = decoded.entries[n];
    offercache_entry entry{};
    ASSERT_EQ(offercache_get_entry(cache, n, &entry), 0);
    EXPECT_EQ(entry.message, e.message);
    EXPECT_EQ(entry.port, e.port);
    EXPECT_EQ(entry.path, e.path);
    EXPECT_EQ(entry.user_data, e.userData);
    EXPECT_EQ(entry.host, e.host);
    EXPECT_EQ(entry.provider, e.provider);
    EXPECT_EQ(entry.timeout, e.timeout);
    EXPECT_EQ(entry.flags, e.flags);
    EXPECT_EQ(entry.kind, kindOf(e.flags));
    ASSERT_EQ(entry.send_type_count, e.sendTypes.size());
    ASSERT_EQ(entry.return_type_count, e.returnTypes.size());
    for (std::size_t i = 0; i < e.sendTypes.size(); ++i) EXPECT_EQ(offercache_send_type(cache, n, i), e.sendTypes[i]);
    for (std::size_t i = 0; i < e.returnTypes.size(); ++i) {
      EXPECT_EQ(offercache_return_type(cache, n, i), e.returnTypes[i]);
    }
    if (e.message == "full") {
      sawFull = true;
      EXPECT_EQ(entry.timeout, -5);
      EXPECT_STREQ(entry.host, "h");
      EXPECT_STREQ(entry.provider, "prov");
      // "TPActivateProvider = NO" must show up as the no-activate flag.
      EXPECT_EQ(entry.flags & OFFERCACHE_NO_ACTIVATE, OFFERCACHE_NO_ACTIVATE);
      EXPECT_EQ(entry.return_type_count, 2u);
    }
  }
  EXPECT_TRUE(sawFull);
  offercache_close(cache);
}

TEST(OffercacheStaleness, SeesANewCacheAndNotARunThatLeftItAsItWas) {
  TempTree tree;
  installCacheOfBundles(tree, 2);
  char message[512];
  // A null path makes the open use HOME, which points at the tree's home only for this call.
  setenv("HOME", tree.home().c_str(), 1);
  offercache* cache = offercache_open(nullptr, message, sizeof message);
  unsetenv("HOME");
  ASSERT_NE(cache, nullptr) << message;
  EXPECT_EQ(offercache_is_stale(cache), 0);
  EXPECT_EQ(offercache_entry_count(cache), 2u);
  // A dry run, and a run refused by another run's lock, leave it as it was.
  ASSERT_EQ(runOfferscanBinary(tree, {"-d"}).status, 0);
  EXPECT_EQ(offercache_is_stale(cache), 0);
  // With this lock file present, a run must refuse and exit 1 without installing a cache.
  tree.write("home/.plinth/services/.lock", "");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 1);
  EXPECT_EQ(offercache_is_stale(cache), 0);
  ::unlink(tree.lockPath().c_str());
  // A run that installs a cache (even with the same services) replaces it.
  addBundleProviders(tree, 2, 3);
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  EXPECT_EQ(offercache_is_stale(cache), 1);
  // The old handle still reads the old file.
  EXPECT_EQ(offercache_entry_count(cache), 2u);
  offercache* fresh = offercache_open(tree.cachePath().c_str(), message, sizeof message);
  ASSERT_NE(fresh, nullptr) << message;
  EXPECT_EQ(offercache_entry_count(fresh), 3u);
  EXPECT_EQ(offercache_is_stale(fresh), 0);
  ::unlink(tree.cachePath().c_str());
  EXPECT_EQ(offercache_is_stale(fresh), 1);
  offercache_close(fresh);
  offercache_close(cache);
}

// Runs the C example on a file with "ulimit -v" of 12 MiB (the program and
// its libraries take about 6) plus three times the file's size.
RunResult runExampleUnderLimit(const TempTree& tree, const std::string& file, std::size_t fileBytes) {
  RunOptions options;
  options.program = "/bin/sh";
  options.timeLimitSeconds = 60;
  const std::size_t baseKiB = 12288;
  std::string limit = std::to_string(baseKiB + 3 * fileBytes / 1024);
  return runOfferscanBinary(tree, {"-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"", SERVICES_MENU_BINARY, file},
                            options);
}

// A cache whose header, string area and list area pass, with a string
// area of size bytes: the empty string, then "a" again and again.
std::vector<uint8_t> repeatedStrings(uint32_t size) {
  // The lists offset rounds the end of the string area up to 4: for size 16 MiB + 1, 92 + 16777217
  // = 16777309 becomes 16777312.
  const uint32_t stringsOffset = 44 + 48, listsOffset = (stringsOffset + size + 3) & ~3u;
  std::vector<uint8_t> b(listsOffset + 12, 0);
  const uint32_t header[11] = {3, 1, 48, 44, size, stringsOffset, 3, listsOffset, 1, listsOffset + 4, 0};
  for (int i = 0; i < 11; ++i) put32(b, 4 * i, header[i]);
  // Every other byte after the first becomes 'a', so for size 5 the area is "\0a\0a\0". An odd
  // size leaves the last byte a NUL.
  for (uint32_t at = stringsOffset + 1; at + 1 < stringsOffset + size; at += 2) b[at] = 'a';
  put32(b, listsOffset + 4, 1);
  return b;
}

TEST(OffercacheMemory, AnyFileOpensOrIsRefusedCleanlyUnderAMemoryLimit) {
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory exceeds any useful limit";
  TempTree tree;
  // The largest cache from syntheticCache sets the scale for the limit and for the truncated
  // copies.
  std::vector<uint8_t> largest = syntheticCache(32767, 8000);
  std::mt19937 random(7);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int status;
  };
  std::vector<Case> cases = {{"largest", largest, 0}, {"empty", {}, 0}};
  // The 45-byte cut sits just past the 44 header bytes; the others cut the file at a third and
  // just before its last byte. Each cut must be refused.
  for (std::size_t cut : {std::size_t{45}, largest.size() / 3, largest.size() - 1}) {
    cases.push_back({"cut" + std::to_string(cut), std::vector<uint8_t>(largest.begin(), largest.begin() + cut), 1});
  }
  std::vector<uint8_t> noise(largest.size());
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  cases.push_back({"noise", noise, 1});
  std::vector<uint8_t> flipped = largest;
  // Each XOR is nonzero, so every chosen byte changes, though the same byte can be chosen twice.
  for (int i = 0; i < 64; ++i) flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1 + random() % 255);
  cases.push_back({"flipped", flipped, -1});  // most likely refused; opening is fine too
  // A string area of 16 MB holding one short string over and over: every
  // string is sorted before the first stored twice is named, within twice
  // the area.
  cases.push_back({"repeated", repeatedStrings((16 << 20) + 1), 1});
  for (const Case& c : cases) {
    std::string path = tree.write(c.name, std::string(c.bytes.begin(), c.bytes.end()));
    RunResult run = runExampleUnderLimit(tree, path, c.bytes.size());
    // A negative status accepts either success or refusal.
    if (c.status >= 0) {
      EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    } else {
      EXPECT_TRUE(run.status == 0 || run.status == 1) << c.name << ": " << run.status;
    }
    // Every refusal must name the file and say the cache is invalid.
    if (run.status == 1) {
      EXPECT_NE(run.err.find(path + ": invalid cache: "), std::string::npos) << c.name << ": " << run.err;
    }
  }
  // A sparse file of 8 TiB is refused by its size, before any memory is
  // given to it.
  std::string huge = tree.path() + "/huge";
  // The file is sparse, so it takes no disk space, and the limit is computed from size 0; reading
  // it would not fit, so it must be refused by its size alone, above 64 MiB.
  writeSparseFile(huge, "", kEightTebibytes);
  RunResult run = runExampleUnderLimit(tree, huge, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "services_menu: " + huge + ": larger than 67108864 bytes\n");
}

// The example in the environment a user gives it: the locale variables
// name the languages, and an account without a cache gets an empty menu
// and no warning.
RunResult runExample(const TempTree& tree, const std::vector<std::string>& locale) {
  RunOptions options;
  options.program = "/usr/bin/env";
  // env clears every locale variable, then sets only those in locale, so the caller's environment
  // cannot choose the language.
  std::vector<std::string> arguments = {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANG"};
  arguments.insert(arguments.end(), locale.begin(), locale.end());
  arguments.push_back(SERVICES_MENU_BINARY);
  return runOfferscanBinary(tree, arguments, options);
}

TEST(OffercacheExample, ListsTheServicesMenuOfTheExampleProvidersInTheUsersLanguage) {
  TempTree tree;
  // No scan has run yet, so there is no cache: the menu is empty and nothing is printed to stderr.
  RunResult none = runExample(tree, {"LANG=fr_FR.UTF-8"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  ASSERT_EQ(runOfferscanBinary(tree, {std::string(OFFERSCAN_SOURCE_DIR) + "/examples/Services"}).status, 0);
  // Only "Count Words" has a French translation; "Count Lines" keeps its default title in every
  // case.
  const std::string french = "Compter les mots\tCtrl-W\nCount Lines\tCtrl-L\n";
  const std::string english = "Count Words\tCtrl-W\nCount Lines\tCtrl-L\n";
  struct Case {
    std::vector<std::string> locale;
    // out refers to french or english, which outlive the cases array.
    const std::string& out;
  };
  // fr_CA matches by its language part, "it:fr" falls through to French because Italian has no
  // translation, and German or no locale gives the default titles.
  const Case cases[] = {{{"LANG=fr_FR.UTF-8"}, french},
                        {{"LC_ALL=fr_CA"}, french},
                        {{"LANG=de_DE.UTF-8", "LANGUAGE=it:fr"}, french},
                        {{"LANG=C", "LANGUAGE=fr"}, english},  // LANGUAGE counts only beside a locale
                        {{"LANG=de_DE.UTF-8"}, english},
                        {{}, english}};
  for (const Case& c : cases) {
    RunResult run = runExample(tree, c.locale);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << (c.locale.empty() ? "no locale" : c.locale.back());
    EXPECT_EQ(run.err, "");
  }
  // Anything but a missing cache is worth a warning.
  std::string directory = tree.write("not-a-cache/file", "x");
  // The path is cut at its last "/" to name the directory that holds the file.
  directory.resize(directory.rfind('/'));
  RunOptions options;
  options.program = SERVICES_MENU_BINARY;
  // A directory given as the cache path must get status 1 and a "not a regular file" warning.
  RunResult run = runOfferscanBinary(tree, {directory}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "services_menu: " + directory + ": not a regular file\n");
}

}  // namespace
