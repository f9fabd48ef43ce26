// SPDX-License-Identifier: MIT
// The cache format's limits: 32767 entries (the signed 16-bit next field)
// and 65535 words in the list area, heads list included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache_image_check.h"
#include "driver/cache_image.h"
#include "driver/request_data.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"

#include "string_table_fixture.h"

namespace {

const char* const fullMessage = "offerscan: service cache full; further services are skipped.\n";

class FormatLimits : public StringTableTest {
 protected:
  void SetUp() override {
    StringTableTest::SetUp();
    TRStringTableInsert(sTable, "msg", &message);
    TRStringTableInsert(sTable, "Port", &port);
    TRStringTableInsert(sTable, "default", &language);
    TRStringTableInsert(sTable, "Title", &title);
  }

  // A message service whose send types are the given values (usable), or
  // one without a port (dropped by isOk).
  int add(const std::vector<uint32_t>& types, bool usable = true) {
    if (types.size() > 512) {  // the scratch list's capacity
      ADD_FAILURE() << "too many types: " << types.size();
      return -1;
    }
    TRRMEntry entry;
    prepareNewEntry(&entry);
    entry.message = message;
    entry.port = usable ? port : 0;
    for (uint32_t type : types) sendTypes[stcount++] = typeOffset(type);
    menuItems[micount++] = language;
    menuItems[micount++] = title;
    return addNewEntry(&entry, true);
  }

  // The string offset that stands for type value, so the image stays a
  // valid cache whose lists name strings.
  static uint32_t typeOffset(uint32_t value) {
    uint32_t offset = 0;
    TRStringTableInsert(sTable, ("type" + std::to_string(value)).c_str(), &offset);
    return offset;
  }

  // count distinct values, from value on.
  static std::vector<uint32_t> values(uint32_t& value, int count) {
    std::vector<uint32_t> result;
    for (int i = 0; i < count; ++i) result.push_back(value++);
    return result;
  }

  static std::vector<uint32_t> area() { return std::vector<uint32_t>(indirectStrings, indirectStrings + islLength); }

  static std::vector<uint8_t> fileImage() {
    TPMutableData buffer;
    assembleCacheImage(buffer);
    finishCacheImage(buffer, 0, false);
    return std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + buffer.length());
  }

  // Words the area would hold with the heads list appended now.
  static int32_t wordsWithHeads() { return islLength + runningHeadCount + 1; }

  uint32_t message = 0, port = 0, language = 0, title = 0;
};

TEST_F(FormatLimits, AtMost32767Entries) {
  for (int i = 0; i < 32767; ++i) ASSERT_EQ(add({100}), 1) << i;
  testing::internal::CaptureStderr();
  EXPECT_EQ(add({200, 201}, false), 0) << "an unusable entry does not reach the limit";
  const int32_t lengthWithDropped = islLength;
  EXPECT_EQ(add({100}), 0);
  EXPECT_EQ(add({300, 301}), 0);
  EXPECT_EQ(add({100}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullMessage) << "logged once";
  EXPECT_EQ(rmCount, 32767);
  EXPECT_EQ(islLength, lengthWithDropped) << "later entries store no list";

  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(cacheImageProblem(file), "");
  EXPECT_EQ(be32At(file, 4), 32767u);
  // The last entry of the single group is number 32767, reached by next.
  EXPECT_EQ(be16At(file, 44 + 32765 * 48 + 34), 32767u);
}

TEST_F(FormatLimits, ListAreaUpTo65535WordsWithTheHeadsList) {
  // Fill with distinct 99-value lists (100 words and one head word each).
  uint32_t value = 1000;
  auto distinct = [&](int32_t count) {
    std::vector<uint32_t> types;
    for (int32_t i = 0; i < count; ++i) types.push_back(value++);
    return types;
  };
  const std::vector<uint32_t> firstTypes = distinct(99);
  ASSERT_EQ(add(firstTypes), 1);
  while (65535 - wordsWithHeads() >= 300) ASSERT_EQ(add(distinct(99)), 1);

  // An entry that fills the area to exactly 65535 words with its heads list.
  const int32_t remaining = 65535 - wordsWithHeads();
  ASSERT_EQ(add(distinct(remaining - 2)), 1);  // its list's words, and its head
  EXPECT_EQ(wordsWithHeads(), 65535);
  ASSERT_EQ(add(firstTypes), 1) << "shares its lists and joins a group: needs no word";

  const std::vector<uint32_t> before = area();
  const int32_t entries = rmCount, groups = runningHeadCount;
  testing::internal::CaptureStderr();
  EXPECT_EQ(add({7}), 0) << "two list words and a head more: past the limit";
  EXPECT_EQ(area(), before) << "its list was taken back off the end";
  EXPECT_EQ(add(firstTypes), 0) << "would fit, but the cache is full";
  EXPECT_EQ(add({8}, false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullMessage);
  EXPECT_EQ(area(), before);
  EXPECT_EQ(rmCount, entries);
  EXPECT_EQ(runningHeadCount, groups);

  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(cacheImageProblem(file), "");
  EXPECT_EQ(be32At(file, 24), 65535u);
}

TEST_F(FormatLimits, AnUnusableEntryPastTheListLimitIsTakenBackToo) {
  uint32_t value = 1000;
  while (65535 - wordsWithHeads() > 614) ASSERT_EQ(add(values(value, 500)), 1);
  ASSERT_EQ(add(values(value, 65535 - wordsWithHeads() - 100 - 2)), 1);
  ASSERT_EQ(65535 - wordsWithHeads(), 100);
  const std::vector<uint32_t> before = area();
  testing::internal::CaptureStderr();
  EXPECT_EQ(add(values(value, 512), false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullMessage);
  EXPECT_EQ(area(), before);
  EXPECT_EQ(cacheImageProblem(fileImage()), "");
}

TEST_F(FormatLimits, ANewRunStartsWithRoomAgain) {
  uint32_t value = 1000;
  testing::internal::CaptureStderr();
  while (add(values(value, 500)) == 1) {
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullMessage);
  EXPECT_EQ(add({100}), 0);

  TPMutableData buffer;
  processRequestData(nullptr, 0, {}, {}, buffer, false);  // starts the entry tables afresh
  SetUp();
  testing::internal::CaptureStderr();
  EXPECT_EQ(add({100}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
