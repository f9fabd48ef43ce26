// SPDX-License-Identifier: MIT
#include "platform/tp_regular_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <iterator>

#include "platform/tp_exception.h"
#include "platform/tp_text_file.h"
#include "platform/tr_memory_stream.h"
#include "run_helper.h"
#include "sparse_file.h"

namespace {

// The reason of the TPFileTooLargeException that call raises, or "" when
// it raises none.
template <typename Call>
std::string tooLargeReason(Call call) {
  try {
    call();
  } catch (const TPException& e) {
    EXPECT_EQ(e.name(), TPString(TPFileTooLargeException));
    return e.reason().cString();
  }
  return "";
}

TEST(TPRegularFile, AFileAboveTheLimitIsRefusedBeforeItIsRead) {
  TempTree tree;
  const std::string at = writeSparseFile(tree.path() + "/at", "{", TPFileSizeLimit);
  const std::string above = writeSparseFile(tree.path() + "/above", "{", TPFileSizeLimit + 1);
  const std::string huge = writeSparseFile(tree.path() + "/huge", "{", kEightTebibytes);

  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(at));
  ASSERT_TRUE(file);
  std::optional<TPData> whole = file->readAll();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->length(), TPFileSizeLimit);
  EXPECT_EQ(whole->bytes()[0], '{');
  std::optional<TPData> read = TPData::dataWithContentsOfFile(TPString::stringWithCString(at));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->length(), TPFileSizeLimit);

  for (const std::string& path : {above, huge}) {
    std::optional<TPRegularFile> big = TPRegularFile::openAtPath(TPString::stringWithCString(path));
    ASSERT_TRUE(big);
    EXPECT_EQ(tooLargeReason([&] { big->readAll(); }), path + " is larger than 67108864 bytes");
    // A part of it is still read on request.
    EXPECT_EQ(big->readAt(0, 1), std::vector<uint8_t>{'{'});
    // Every whole-file reader refuses it alike.
    EXPECT_NE(tooLargeReason([&] { TPTextWithContentsOfFile(TPString::stringWithCString(path)); }), "");
    EXPECT_NE(tooLargeReason([&] { TRMapFile(path.c_str(), TR_READONLY); }), "");
    EXPECT_NE(tooLargeReason([&] { TPData::dataWithContentsOfFile(TPString::stringWithCString(path)); }), "");
  }
}

// Header readers ask for a few bytes at a time, in and beyond the first
// kilobytes; each answer must be the file's bytes at that place, however
// the requests fall against what was read at once.
TEST(TPRegularFile, ReadsAnywhereGiveTheFilesBytes) {
  TempTree tree;
  std::string contents;
  for (int i = 0; i < 10000; ++i) contents += static_cast<char>('a' + i * 7 % 26);
  const std::string path = tree.write("f", contents);
  struct Case {
    std::size_t offset, length;
  };
  const Case cases[] = {{0, 2},    {0, 4},       {88, 192},   {65, 17},   {4000, 96}, {4000, 200}, {4095, 1},
                        {4095, 2}, {4096, 4096}, {9990, 100}, {10000, 5}, {20000, 5}, {0, 10000},  {0, 100000}};
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  ASSERT_TRUE(file);
  for (const Case& c : cases) {
    std::optional<std::vector<uint8_t>> bytes = file->readAt(c.offset, c.length);
    ASSERT_TRUE(bytes);
    std::string expected = c.offset < contents.size() ? contents.substr(c.offset, c.length) : "";
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected) << c.offset << "+" << c.length;
    // The same bytes in place where they lie within the first 4 KiB.
    std::optional<std::string_view> kept = file->viewAt(c.offset, c.length);
    bool withinHead = c.offset >= contents.size() || c.offset + std::min(c.length, contents.size() - c.offset) <= 4096;
    EXPECT_EQ(kept.has_value(), withinHead) << c.offset << "+" << c.length;
    if (kept) {
      EXPECT_EQ(*kept, expected) << c.offset << "+" << c.length;
    }
  }
  std::optional<TPData> whole = file->readAll();
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->bytes()), whole->length()), contents);

  // Whole files into a buffer kept from file to file: a small one read
  // before (answered from its first bytes), a large one, then the small one
  // fresh, into the same buffer.
  const std::string small = tree.write("small", "short text");
  std::vector<uint8_t> buffer;
  std::optional<TPRegularFile> first = TPRegularFile::openAtPath(TPString::stringWithCString(small));
  ASSERT_TRUE(first && first->readAt(0, 2));
  ASSERT_TRUE(first->readAllInto(buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "short text");
  ASSERT_TRUE(file->readAllInto(buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), contents);
  std::optional<TPRegularFile> again = TPRegularFile::openAtPath(TPString::stringWithCString(small));
  ASSERT_TRUE(again && again->readAllInto(buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "short text");
}

// A file assigned over another closes the other and reads as the one it
// took the place of, first bytes kept in memory included.
TEST(TPRegularFile, AssignedOverAnotherReadsAsTheFileItTook) {
  TempTree tree;
  const std::string first = tree.write("first", "first text");
  const std::string second = tree.write("second", "second text");
  auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = openDescriptors();
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(first));
  std::optional<TPRegularFile> other = TPRegularFile::openAtPath(TPString::stringWithCString(second));
  ASSERT_TRUE(file && other && other->readAt(0, 2));
  *file = std::move(*other);
  EXPECT_EQ(openDescriptors(), before + 1);
  EXPECT_EQ(file->path(), TPString::stringWithCString(second));
  EXPECT_EQ(file->size(), 11u);
  std::optional<std::string_view> kept = file->viewAt(0, 11);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "second text");
  std::optional<TPData> whole = file->readAll();
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->bytes()), whole->length()), "second text");
}

// A file shortened after it was opened gives fewer bytes, never bytes that
// are not there or a fault.
TEST(TPRegularFile, AFileShortenedAfterOpeningGivesWhatIsLeft) {
  TempTree tree;
  const std::string path = tree.write("f", std::string(3000, 'x'));
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  ASSERT_TRUE(file);
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  std::optional<std::vector<uint8_t>> start = file->readAt(0, 64);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->size(), 64u);
  std::optional<std::vector<uint8_t>> past = file->readAt(90, 64);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->size(), 10u);
  std::optional<std::vector<uint8_t>> beyond = file->readAt(200, 64);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->empty());
  std::optional<std::string_view> keptPast = file->viewAt(90, 64);
  ASSERT_TRUE(keptPast);
  EXPECT_EQ(*keptPast, std::string(10, 'x'));
  std::optional<TPData> whole = file->readAll();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->length(), 100u);
}

}  // namespace

// The reading of one provider: the files read whole count together, each
// once however many links lead to it; a fresh budget, or none, forgets them.
TEST(TPRegularFile, AReadingBudgetCountsEachFileOnceAcrossItsLinks) {
  TempTree tree;
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  const std::string first = writeSparseFile(tree.path() + "/first", "a", 40 * mebibyte);
  const std::string second = writeSparseFile(tree.path() + "/second", "b", 30 * mebibyte);
  const std::string hardLink = tree.path() + "/hard";
  const std::string symbolicLink = tree.path() + "/symbolic";
  ASSERT_EQ(::link(first.c_str(), hardLink.c_str()), 0);
  ASSERT_EQ(::symlink("first", symbolicLink.c_str()), 0);
  auto open = [](const std::string& path) {
    std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
    EXPECT_TRUE(file);
    return std::move(*file);
  };
  auto readWhole = [&](const std::string& path) { return open(path).readAll().has_value(); };
  // The reason when reading path whole passes the budget, "" when it is read.
  auto passes = [&](const std::string& path) -> std::string {
    try {
      EXPECT_TRUE(readWhole(path));
    } catch (const TPProviderTooLarge& e) {
      EXPECT_EQ(e.name(), TPString(TPFileTooLargeException));
      return e.reason().cString();
    }
    return "";
  };
  EXPECT_EQ(open(hardLink).identity(), open(first).identity());
  EXPECT_EQ(open(symbolicLink).identity(), open(first).identity());
  EXPECT_FALSE(open(second).identity() == open(first).identity());

  TPBeginReadingBudget();
  for (const std::string& path : {first, hardLink, symbolicLink, first}) EXPECT_EQ(passes(path), "") << path;
  EXPECT_EQ(passes(second), second + " takes the files read for one provider past 67108864 bytes");
  // A part read beyond the first kilobytes counts as well, but no file more
  // than its size.
  TPBeginReadingBudget();
  EXPECT_EQ(open(second).readAt(8192, 20 * mebibyte)->size(), 20 * mebibyte);
  EXPECT_EQ(open(second).readAt(8192, 20 * mebibyte)->size(), 20 * mebibyte);
  EXPECT_EQ(passes(hardLink), hardLink + " takes the files read for one provider past 67108864 bytes");
  EXPECT_EQ(passes(second), "");
  // Each provider begins afresh.
  TPBeginReadingBudget();
  EXPECT_EQ(passes(symbolicLink), "");
  // Without a budget only the limit of each file holds.
  TPEndReadingBudget();
  for (const std::string& path : {first, second, hardLink}) EXPECT_EQ(passes(path), "") << path;
}
