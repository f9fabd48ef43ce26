// SPDX-License-Identifier: MIT
#include "platform/tp_data.h"

#include <gtest/gtest.h>

#include <string>

#include "run_helper.h"

namespace {

// Builds a std::string from exactly length bytes, so byte buffers can be compared as text in
// EXPECT_EQ without needing a terminating NUL.
std::string text(const uint8_t* bytes, std::size_t length) { return {reinterpret_cast<const char*>(bytes), length}; }

TEST(TPData, MappedFileStaysReadableWhileAnyCopyHoldsIt) {
  TempTree tree;
  std::string path = tree.write("mapped", "mapped contents\n");
  std::optional<TPData> copy;
  {
    std::optional<TPData> data = TPData::dataWithContentsOfMappedFile(TPString(path.c_str()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view(), "mapped contents\n");
    // The copy is taken while the original is still alive; the block then ends and destroys the
    // original, so the read after it proves the copy alone keeps the mapping readable.
    copy = *data;
  }
  EXPECT_EQ(copy->view(), "mapped contents\n");
}

TEST(TPMutableData, ContentsAreCopiedOnTheFirstChangeOnly) {
  TempTree tree;
  std::string path = tree.write("mapped", "abc");
  std::optional<TPData> contents = TPData::dataWithContentsOfMappedFile(TPString(path.c_str()));
  ASSERT_TRUE(contents);
  // Made from mapped contents, the mutable data first borrows their bytes, as the pointer check
  // below shows.
  TPMutableData data(*contents);
  EXPECT_EQ(data.bytes(), contents->bytes());  // read where they are

  // The source of this append is the borrowed bytes themselves, so they must stay readable while
  // they are copied; the result "Abcabc" shows the append happened before index 0 was changed.
  data.appendBytes(data.bytes(), data.length());  // its own bytes, appended
  data.mutableBytes()[0] = 'A';
  EXPECT_NE(data.bytes(), contents->bytes());
  EXPECT_EQ(text(data.bytes(), data.length()), "Abcabc");
  // Neither the original TPData nor the file on disk sees the changes made through the copy.
  EXPECT_EQ(contents->view(), "abc");
  EXPECT_EQ(readFile(path), "abc");

  // Writing goes back over the very file the contents were mapped from.
  ASSERT_TRUE(data.writeToFile(TPString(path.c_str()), true));
  EXPECT_EQ(readFile(path), "Abcabc");
}

// Room reserved once holds every later append where it lies: borrowed
// contents are copied into it first, and stay unchanged where they were.
TEST(TPMutableData, AppendsWithinReservedRoomMoveNothing) {
  TempTree tree;
  std::string path = tree.write("mapped", "abc");
  std::optional<TPData> contents = TPData::dataWithContentsOfMappedFile(TPString(path.c_str()));
  ASSERT_TRUE(contents);
  TPMutableData data(*contents);
  // The three borrowed bytes plus room for 100 appends of 1000 bytes each.
  data.reserveCapacity(3 + 100000);
  const uint8_t* start = data.bytes();
  // Reserving already moves the contents away from the borrowed bytes, before any append.
  EXPECT_NE(start, contents->bytes());
  std::string piece(1000, 'x');
  for (int i = 0; i < 100; ++i) data.appendBytes(piece.data(), piece.size());
  EXPECT_EQ(data.bytes(), start);
  // 3 + 100 × 1000 = 100003.
  EXPECT_EQ(data.length(), 100003u);
  // The first four bytes are the copied "abc" followed by the first appended 'x'.
  EXPECT_EQ(text(data.bytes(), 4), "abcx");
  EXPECT_EQ(contents->view(), "abc");
}

}  // namespace
