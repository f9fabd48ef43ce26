// SPDX-License-Identifier: MIT
#include "cache/offercache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_location.h"
#include "cache_bytes_fixture.h"
#include "run_helper.h"
#include "synthetic_cache.h"

namespace {

// Writes the bytes as one string under the given name in the temporary tree and hands back what
// tree.write returns, which every caller uses as the path to open.
std::string writeBytes(const TempTree& tree, const std::string& name, const std::vector<uint8_t>& bytes) {
  return tree.write(name, std::string(bytes.begin(), bytes.end()));
}

struct Opened {
  offercache* cache = nullptr;
  std::string message;
};

Opened open(const std::string& path) {
  // Seeded with a non-empty text so a test can see whether offercache_open wrote the buffer; the
  // fixture test expects "" after a successful open.
  char message[512] = "untouched";
  Opened opened;
  opened.cache = offercache_open(path.c_str(), message, sizeof message);
  opened.message = message;
  return opened;
}

// Asks twice: first with no array and capacity 0 to learn the match count, then with an array of
// exactly that size. For the fixture and send {"T"} the first call gives 2 and the second fills
// {0, 2}.
std::vector<std::size_t> services(const offercache* cache, std::vector<const char*> send,
                                  std::vector<const char*> returns) {
  std::vector<std::size_t> found(
      offercache_services(cache, send.data(), send.size(), returns.data(), returns.size(), nullptr, 0));
  offercache_services(cache, send.data(), send.size(), returns.data(), returns.size(), found.data(), found.size());
  return found;
}

TEST(Offercache, ReadsEveryFieldOfTheFixture) {
  TempTree tree;
  Opened opened = open(writeBytes(tree, "cache", validCache()));
  ASSERT_NE(opened.cache, nullptr) << opened.message;
  EXPECT_EQ(opened.message, "");
  offercache* cache = opened.cache;
  ASSERT_EQ(offercache_entry_count(cache), 3u);
  offercache_entry entry{};
  // Entry 1 is the filter: flags 0x08 in the fixture, message at string offset 1 ("open"), port at
  // offset 0, the empty string, and list index 0 for its send types.
  ASSERT_EQ(offercache_get_entry(cache, 1, &entry), 0);
  EXPECT_EQ(entry.kind, OFFERCACHE_FILTER);
  EXPECT_STREQ(entry.message, "open");
  EXPECT_STREQ(entry.port, "");
  EXPECT_EQ(entry.send_type_count, 0u);
  // Entry 0 has flags 0x40 and send list index 1, which holds "T" then the terminator, so its
  // count is 1 and index 1 of that list has no type.
  ASSERT_EQ(offercache_get_entry(cache, 0, &entry), 0);
  EXPECT_EQ(entry.kind, OFFERCACHE_MESSAGE);
  EXPECT_EQ(entry.flags, OFFERCACHE_FROM_PROPERTY_LIST);
  EXPECT_EQ(entry.send_type_count, 1u);
  EXPECT_STREQ(offercache_send_type(cache, 0, 0), "T");
  EXPECT_EQ(offercache_send_type(cache, 0, 1), nullptr);
  EXPECT_EQ(offercache_return_type(cache, 0, 0), nullptr);
  // Index 3 equals the entry count, so it is out of range: -1 here and nullptr from the type
  // accessor.
  EXPECT_EQ(offercache_get_entry(cache, 3, &entry), -1);
  EXPECT_EQ(offercache_send_type(cache, 3, 0), nullptr);

  // Entries 1 and 3 (numbers 0 and 2) send T; entry 2 is a filter.
  EXPECT_EQ(services(cache, {"T"}, {}), (std::vector<std::size_t>{0, 2}));
  // One matching send type is enough ("U" matches nothing), and asking for "X" back still finds
  // entries that list no return type.
  EXPECT_EQ(services(cache, {"U", "T"}, {"X"}), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(services(cache, {}, {}), std::vector<std::size_t>{});
  // No entry here offers a filter, print filter or spell checker, so each query counts 0 without
  // needing an array.
  EXPECT_EQ(offercache_filters(cache, "T", nullptr, nullptr, 0), 0u);
  EXPECT_EQ(offercache_print_filters(cache, nullptr, 0), 0u);
  EXPECT_EQ(offercache_spell_checkers(cache, "T", nullptr, 0), 0u);

  const char* english[] = {"EN"};
  char title[16];
  // The stored language is "en" and the match ignores ASCII case, so "EN" finds the pair and the
  // result is the title's length, 4.
  EXPECT_EQ(offercache_title(cache, 0, english, 1, title, sizeof title), 4u);
  EXPECT_STREQ(title, "open");
  // No "de" and no "default": the message name.
  const char* german[] = {"de"};
  EXPECT_EQ(offercache_title(cache, 0, german, 1, title, sizeof title), 4u);
  EXPECT_STREQ(title, "open");
  // Five bytes: a key's UTF-8 form needs at most four, plus the NUL.
  char key[5];
  EXPECT_EQ(offercache_key(cache, 0, english, 1, key), uint32_t{'o'});
  EXPECT_STREQ(key, "o");
  // With no pair and no "default", the key is 0 and its UTF-8 form is the lone NUL, the empty
  // string.
  EXPECT_EQ(offercache_key(cache, 0, german, 1, key), 0u);
  EXPECT_STREQ(key, "");
  offercache_close(cache);
}

TEST(Offercache, AnEmptyFileIsACacheWithoutEntries) {
  TempTree tree;
  // A zero-length file opens as a cache rather than being refused as shorter than the header.
  Opened opened = open(writeBytes(tree, "cache", {}));
  ASSERT_NE(opened.cache, nullptr) << opened.message;
  const char* send[] = {"T"};
  EXPECT_EQ(offercache_entry_count(opened.cache), 0u);
  EXPECT_EQ(offercache_services(opened.cache, send, 1, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(offercache_services(opened.cache, nullptr, 0, nullptr, 0, nullptr, 0), 0u);
  // Prefilled so the test proves the terminator is still written when index 0 is past the entry
  // count.
  char title[8] = "x";
  EXPECT_EQ(offercache_title(opened.cache, 0, nullptr, 0, title, sizeof title), 0u);
  EXPECT_STREQ(title, "");
  offercache_close(opened.cache);
}

TEST(Offercache, RefusesWhatIsNoValidCacheNamingTheRuleAndTheByte) {
  TempTree tree;
  std::vector<uint8_t> badVersion = validCache();
  put32(badVersion, 0, 2);
  std::vector<uint8_t> badNext = validCache();
  // Byte 78 is entry 0's next field (44 + 34). Next counts entries from 1 in the fixture, so 1
  // names entry 0 itself.
  put16(badNext, 44 + 34, 1);
  std::string fifo = tree.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path, message;
  } cases[] = {
      {writeBytes(tree, "v2", badVersion), "v2: invalid cache: version is not 3 (byte 0)"},
      {writeBytes(tree, "next", badNext), "next: invalid cache: next is not a later entry (byte 78)"},
      {writeBytes(tree, "short", {0, 0, 0, 3}), "short: invalid cache: file shorter than the 44-byte header (byte 4)"},
      {tree.path() + "/missing", "missing: cannot open: No such file or directory"},
      {tree.path(), ": not a regular file"},
      {fifo, "fifo: not a regular file"},  // and no wait for a writer
  };
  for (const Case& c : cases) {
    Opened opened = open(c.path);
    EXPECT_EQ(opened.cache, nullptr) << c.path;
    // Only the text from the first colon on is compared, after the case's path, so each name
    // before the colon just labels the case; the directory's case has no name before it.
    EXPECT_EQ(opened.message, c.path + c.message.substr(c.message.find(':'))) << c.path;
  }
  // Every cut of a valid cache is refused; a short message buffer is cut.
  std::vector<uint8_t> whole = validCache();
  // Each prefix, from 1 byte up to one short of the whole file, is written to the same name and
  // must fail.
  for (std::size_t length = 1; length < whole.size(); ++length) {
    std::string path = writeBytes(tree, "cut", std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    // Twelve bytes hold 11 characters plus the NUL, so the message keeps only the first 11
    // characters of the path it begins with.
    char message[12];
    offercache* cache = offercache_open(path.c_str(), message, sizeof message);
    EXPECT_EQ(cache, nullptr) << length;
    EXPECT_EQ(std::string(message), path.substr(0, 11)) << length;
  }
  // A null message buffer with size 0 is accepted and only the null handle reports the failure.
  EXPECT_EQ(offercache_open((tree.path() + "/missing").c_str(), nullptr, 0), nullptr);
}

TEST(Offercache, WithoutAPathOpensTheInstalledCacheOfHome) {
  TempTree tree;
  std::string saved = getenv("HOME") ? getenv("HOME") : "";
  // The trailing slash checks that the installed path still equals the tree's cache path.
  setenv("HOME", (tree.home() + "/").c_str(), 1);
  std::optional<std::string> installed = installedCachePath();
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(*installed, tree.cachePath());
  char message[256];
  EXPECT_EQ(offercache_open(nullptr, message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message), tree.cachePath() + ": cannot open: No such file or directory");
  // The installed path lies under the tree, so stripping the tree's path and its slash gives the
  // name tree.write expects.
  writeBytes(tree, installed->substr(tree.path().size() + 1), validCache());
  offercache* cache = offercache_open(nullptr, message, sizeof message);
  ASSERT_NE(cache, nullptr) << message;
  EXPECT_EQ(offercache_path(cache), tree.cachePath());
  EXPECT_EQ(offercache_entry_count(cache), 3u);
  offercache_close(cache);
  setenv("HOME", "", 1);  // empty: the password database's home directory
  std::optional<std::string> fromPasswd = installedCachePath();
  ASSERT_TRUE(fromPasswd.has_value());
  EXPECT_NE(*fromPasswd, tree.cachePath());
  // An empty saved value is treated as unset, so a HOME that was set but empty is not restored as
  // such.
  if (saved.empty()) {
    unsetenv("HOME");
  } else {
    setenv("HOME", saved.c_str(), 1);
  }
}

TEST(Offercache, KeepsTheFirstFoundInCacheOrderWhenTheArrayIsShort) {
  TempTree tree;
  const uint32_t entries = 1000, groups = 7;
  Opened opened = open(writeBytes(tree, "cache", syntheticCache(entries, groups)));
  ASSERT_NE(opened.cache, nullptr) << opened.message;
  // "send2" meets groups 0 (no types) and 2 (send2, nothing back).
  std::vector<std::size_t> all;
  for (std::size_t n = 0; n < entries; ++n) {
    // Entry n is in group n % 7. Groups 0 and 2 have 143 members each up to 1000 (0..994 and
    // 2..996), 286 in all.
    if (n % groups == 0 || n % groups == 2) all.push_back(n);
  }
  const char* send[] = {"send2"};
  for (std::size_t capacity :
       {std::size_t{0}, std::size_t{1}, std::size_t{5}, all.size() - 1, all.size(), all.size() + 3}) {
    // One slot beyond the capacity, all set to 99999, so any write past what the call may store
    // shows up.
    std::vector<std::size_t> found(capacity + 1, 99999);
    // The return is always the full count, 286, whatever the capacity, as with snprintf.
    EXPECT_EQ(offercache_services(opened.cache, send, 1, nullptr, 0, found.data(), capacity), all.size());
    for (std::size_t i = 0; i < std::min(capacity, all.size()); ++i) EXPECT_EQ(found[i], all[i]) << capacity;
    EXPECT_EQ(found[std::min(capacity, all.size())], 99999u) << "written past the count";
  }
  const char* returns[] = {"return3"};
  const char* send3[] = {"send3"};
  // Group 3 also has 143 members (3..997), so groups 0 and 3 give the same 286.
  EXPECT_EQ(offercache_services(opened.cache, send3, 1, returns, 1, nullptr, 0), all.size());  // groups 0 and 3
  char title[32];
  // 17 = 2 * 7 + 3, so entry 17 is in group 3.
  offercache_title(opened.cache, 17, nullptr, 0, title, sizeof title);
  EXPECT_STREQ(title, "Title 3");
  offercache_close(opened.cache);
}

TEST(Offercache, OneHandleAnswersSeveralThreadsAtOnce) {
  TempTree tree;
  const uint32_t entries = 3000, groups = 61;
  Opened opened = open(writeBytes(tree, "cache", syntheticCache(entries, groups)));
  ASSERT_NE(opened.cache, nullptr) << opened.message;
  auto answers = [&] {
    std::vector<std::size_t> all;
    for (uint32_t g = 1; g < groups; ++g) {
      std::string send = "send" + std::to_string(g), back = "return" + std::to_string(g);
      for (std::size_t n : services(opened.cache, {send.c_str()}, {back.c_str()})) all.push_back(n);
      char title[32];
      all.push_back(offercache_title(opened.cache, g, nullptr, 0, title, sizeof title));
      // Index 6 is the first character after the six-character "Title ".
      all.push_back(title[6]);
    }
    return all;
  };
  // Computed once on this thread before any other starts, as the answer every thread must
  // reproduce.
  const std::vector<std::size_t> expected = answers();
  // Guards against an empty comparison: the 60 groups must yield more than 1500 numbers.
  ASSERT_GT(expected.size(), entries / 2);
  std::vector<std::vector<std::size_t>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // Each thread writes only its own slot of seen, and only when its answers differ from the
    // expected ones.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        std::vector<std::size_t> got = answers();
        if (got != expected) seen[t] = got;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::size_t>& got : seen) EXPECT_TRUE(got.empty());
  offercache_close(opened.cache);
}

TEST(Offercache, OpensTheLargestCacheTheFormatAllows) {
  TempTree tree;
  // 32767 is the largest entry count the format allows.
  Opened opened = open(writeBytes(tree, "cache", syntheticCache(32767, 4096)));
  ASSERT_NE(opened.cache, nullptr) << opened.message;
  EXPECT_EQ(offercache_entry_count(opened.cache), 32767u);
  EXPECT_EQ(offercache_print_filters(opened.cache, nullptr, 0), 0u);
  offercache_close(opened.cache);
}

}  // namespace
