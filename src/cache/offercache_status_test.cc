// SPDX-License-Identifier: MIT
// What an application can act on: why opening failed, the versions, a NULL
// handle, and a handle whose file is overwritten in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cache/offercache.h"
#include "cache_bytes_fixture.h"
#include "run_helper.h"
#include "sparse_file.h"
#include "synthetic_cache.h"

namespace {

// What one open reports: its status, the text left in the message buffer, and whether the handle
// came back non-null.
struct Outcome {
  offercache_status status;
  std::string message;
  bool handle;
};

Outcome openWithStatus(const char* path) {
  // The handle starts as a non-null address that no open returns, so a failure that forgot to
  // store nullptr would show up as a handle.
  offercache* cache = reinterpret_cast<offercache*>(&errno);  // a value that must be overwritten
  // The buffer starts as "untouched", so a failure that writes no message shows up too.
  char message[512] = "untouched";
  // Members are initialised in order: the call runs first, then its message is copied and the
  // handle tested.
  Outcome outcome{offercache_open_status(path, &cache, message, sizeof message), message, cache != nullptr};
  // OK must come with a handle, and every failure with none.
  EXPECT_EQ(outcome.status == OFFERCACHE_OK, cache != nullptr) << path;
  // Only a handle reported OK is closed; any other value is passed on as nullptr, which close
  // accepts.
  offercache_close(outcome.status == OFFERCACHE_OK ? cache : nullptr);
  return outcome;
}

std::string writeBytes(const TempTree& tree, const std::string& name, const std::vector<uint8_t>& bytes) {
  return tree.write(name, std::string(bytes.begin(), bytes.end()));
}

TEST(OffercacheStatus, TellsAMissingCacheFromEveryOtherFailure) {
  TempTree tree;
  std::string valid = writeBytes(tree, "valid", validCache());
  // Four bytes, shorter than the header, so the check rejects the file and names byte 4.
  std::string corrupt = writeBytes(tree, "corrupt", {0, 0, 0, 2});
  std::string sparse = tree.path() + "/sparse";
  // One byte over the limit. The file is sparse, so it costs no disk, and openCacheFile rejects it
  // by its size before allocating anything.
  writeSparseFile(sparse, "", OFFERCACHE_MAX_FILE_SIZE + std::uint64_t{1});
  std::string loop = tree.path() + "/loop";
  // A link to itself makes open fail with ELOOP, which statusOfOpenError maps to
  // OFFERCACHE_IO_ERROR by its default case.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  struct Case {
    std::string path;
    offercache_status status;
    std::string message;  // after "<path>: "; empty: not checked
  };
  // Appending "/cache" to a regular file gives ENOTDIR, which counts as no cache just as ENOENT
  // does. The tree's directory opens and stats, but fails S_ISREG.
  const Case cases[] = {
      {valid, OFFERCACHE_OK, ""},
      {tree.path() + "/missing", OFFERCACHE_NO_CACHE, "cannot open: No such file or directory"},
      {tree.path() + "/no/such/directory/cache", OFFERCACHE_NO_CACHE, "cannot open: No such file or directory"},
      {valid + "/cache", OFFERCACHE_NO_CACHE, "cannot open: Not a directory"},
      {corrupt, OFFERCACHE_INVALID, "invalid cache: file shorter than the 44-byte header (byte 4)"},
      {tree.path(), OFFERCACHE_INVALID, "not a regular file"},
      {sparse, OFFERCACHE_TOO_LARGE, "larger than 67108864 bytes"},
      {loop, OFFERCACHE_IO_ERROR, "cannot open: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    Outcome outcome = openWithStatus(c.path.c_str());
    EXPECT_EQ(outcome.status, c.status) << c.path << ": " << outcome.message;
    // On OK the message must be empty, because offercache_open_status clears its first byte before
    // anything else.
    EXPECT_EQ(outcome.message, c.status == OFFERCACHE_OK ? "" : c.path + ": " + c.message);
    // The 1.0 call fails on the same files, with the same message.
    char message[512];
    // offercache_open calls offercache_open_status and drops the status, so only the handle and
    // the message can be compared.
    offercache* cache = offercache_open(c.path.c_str(), message, sizeof message);
    EXPECT_EQ(cache != nullptr, c.status == OFFERCACHE_OK) << c.path;
    if (cache == nullptr) {
      EXPECT_EQ(message, outcome.message);
    }
    offercache_close(cache);
  }
}

TEST(OffercacheStatus, AFileItMayNotReadIsNotPermitted) {
  TempTree tree;
  std::string path = writeBytes(tree, "private", validCache());
  // With mode 0 on the file and 0755 on its directory, the path still resolves and only the file's
  // own permission refuses the read.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  // As root every file is readable: the question is asked as another user.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Drops root to uid 65534 first, and exits with 100 rather than asking as root if that fails.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    offercache* cache = nullptr;
    ::_exit(static_cast<int>(offercache_open_status(path.c_str(), &cache, nullptr, 0)));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A crash or a signal in the child fails here, before its status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), OFFERCACHE_NOT_PERMITTED);
}

TEST(OffercacheStatus, AnAccountThatNeverRanOfferscanHasNoCache) {
  TempTree tree;
  const char* saved = std::getenv("HOME");
  std::string savedHome = saved ? saved : "";
  ::setenv("HOME", tree.home().c_str(), 1);
  Outcome outcome = openWithStatus(nullptr);
  // HOME is restored before any expectation is checked, so later tests see the environment they
  // started with.
  if (saved) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  EXPECT_EQ(outcome.status, OFFERCACHE_NO_CACHE);
  EXPECT_EQ(outcome.message, tree.cachePath() + ": cannot open: No such file or directory");
}

TEST(OffercacheVersion, IsTheHeadersAndReadsFormat3) {
  EXPECT_STREQ(offercache_version(), OFFERCACHE_VERSION);
  EXPECT_STREQ(offercache_version(), "1.1");
  EXPECT_EQ(offercache_format_version(), OFFERCACHE_FORMAT_VERSION);
  EXPECT_EQ(offercache_format_version(), 3);
}

// Every query of a NULL handle answers as the empty cache does.
TEST(OffercacheNullHandle, AnswersAsTheEmptyCache) {
  TempTree tree;
  // An empty file opens: readIntoHandle returns OK for size 0, and readHeader leaves every count
  // unset.
  std::string emptyPath = tree.write("empty", "");
  offercache* empty = offercache_open(emptyPath.c_str(), nullptr, 0);
  ASSERT_NE(empty, nullptr);
  const char* types[] = {"T"};
  const char* languages[] = {"en"};
  for (const offercache* cache : {static_cast<const offercache*>(empty), static_cast<const offercache*>(nullptr)}) {
    // found starts at 7 and title and key at "x": a query that finds nothing must leave found
    // alone, yet must blank title and key.
    size_t found[1] = {7};
    offercache_entry entry{};
    char title[8] = "x", key[5] = "x";
    EXPECT_EQ(offercache_entry_count(cache), 0u);
    EXPECT_EQ(offercache_get_entry(cache, 0, &entry), -1);
    EXPECT_EQ(offercache_send_type(cache, 0, 0), nullptr);
    EXPECT_EQ(offercache_return_type(cache, 0, 0), nullptr);
    EXPECT_EQ(offercache_services(cache, types, 1, types, 1, found, 1), 0u);
    // Null type arrays with zero counts are accepted.
    EXPECT_EQ(offercache_services(cache, nullptr, 0, nullptr, 0, found, 1), 0u);
    EXPECT_EQ(offercache_filters(cache, "T", nullptr, found, 1), 0u);
    EXPECT_EQ(offercache_spell_checkers(cache, "en", found, 1), 0u);
    EXPECT_EQ(offercache_print_filters(cache, found, 1), 0u);
    EXPECT_EQ(found[0], 7u);
    EXPECT_EQ(offercache_title(cache, 0, languages, 1, title, sizeof title), 0u);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(offercache_key(cache, 0, languages, 1, key), 0u);
    EXPECT_STREQ(key, "");
  }
  EXPECT_STREQ(offercache_path(nullptr), "");
  // A null handle has no file to compare, so it always counts as stale.
  EXPECT_EQ(offercache_is_stale(nullptr), 1);
  offercache_close(empty);
  offercache_close(nullptr);
}

// What a handle answers, to compare before and after its file changed.
std::vector<std::string> answersOf(const offercache* cache) {
  std::vector<std::string> answers;
  // "French" is a language name, as languagesOfLocale lists names after codes, so the lookup is
  // tried by name too.
  const char* languages[] = {"en", "French"};
  for (std::size_t n = 0; n < offercache_entry_count(cache); ++n) {
    offercache_entry entry{};
    offercache_get_entry(cache, n, &entry);
    char title[256], key[5];
    offercache_title(cache, n, languages, 2, title, sizeof title);
    offercache_key(cache, n, languages, 2, key);
    std::string line = std::string(entry.message) + "|" + entry.port + "|" + title + "|" + key;
    // Appended, not "|" + string: g++ 12 at -O3 misreads that copy as overlapping.
    for (std::size_t t = 0; const char* type = offercache_send_type(cache, n, t); ++t) line.append("|").append(type);
    answers.push_back(line);
  }
  const char* send[] = {"T"};
  // A null found with capacity 0 makes Collector store nothing and only count, so these lines
  // carry the totals.
  answers.push_back(std::to_string(offercache_services(cache, send, 1, nullptr, 0, nullptr, 0)));
  answers.push_back(std::to_string(offercache_filters(cache, "T", nullptr, nullptr, 0)));
  return answers;
}

// The library reads its own copy: a file truncated, filled with noise or
// replaced by another valid cache in place (not renamed over) changes
// nothing the handle answers, and crashes nothing.
TEST(OffercacheCopy, AFileOverwrittenInPlaceChangesNothingTheHandleReads) {
  TempTree tree;
  std::vector<uint8_t> first = syntheticCache(300, 40);
  std::string path = writeBytes(tree, "cache", first);
  offercache* cache = offercache_open(path.c_str(), nullptr, 0);
  ASSERT_NE(cache, nullptr);
  const std::vector<std::string> before = answersOf(cache);
  // 300 entry lines plus the two query totals.
  ASSERT_EQ(before.size(), 302u);
  std::vector<uint8_t> noise(first.size());
  // i * 131 + 7 wraps to a byte: repeatable noise, the same length as the cache.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> other = validCache();
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> overwrites = {
      {"truncated", {}},
      {"noise", noise},
      {"another valid cache", other},
      {"half", {first.begin(), first.begin() + first.size() / 2}}};
  for (const auto& [what, bytes] : overwrites) {
    // O_TRUNC rewrites the same file in place; nothing is renamed over the path.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // The handle answers from the copy read at open, so every overwrite leaves its answers as they
    // were.
    EXPECT_EQ(answersOf(cache), before) << what;
    // offercache_is_stale compares the file's state now with the one recorded at open, and each
    // overwrite must change it.
    EXPECT_EQ(offercache_is_stale(cache), 1) << what;
  }
  offercache_close(cache);
}

// An escaped U+0000 would end the title early for every C reader: it reads
// as U+FFFD. The seed is the fuzz corpus's, so the fuzz target replays it.
TEST(OffercacheTitles, AnEscapedNulReadsAsTheReplacementCharacter) {
  // The seed file lives in the fuzz corpus, so the fuzz target replays it.
  std::string path = std::string(OFFERSCAN_SOURCE_DIR) + "/fuzz/corpus/cache_reader/ok-escaped-nul";
  offercache* cache = offercache_open(path.c_str(), nullptr, 0);
  ASSERT_NE(cache, nullptr);
  const char* languages[] = {"en"};
  char title[16];
  // Four bytes: the three of U+FFFD in UTF-8 and "A". The NUL is not counted.
  EXPECT_EQ(offercache_title(cache, 0, languages, 1, title, sizeof title), 4u);
  EXPECT_STREQ(title,
               "\xEF\xBF\xBD"
               "A");
  offercache_close(cache);
}

}  // namespace
