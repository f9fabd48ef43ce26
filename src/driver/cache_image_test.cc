// SPDX-License-Identifier: MIT
#include "driver/cache_image.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "cache_image_check.h"
#include "driver/byte_swap.h"
#include "driver/request_data.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"

#include "string_table_fixture.h"

namespace {

// str adds a string to the table and returns its byte offset: in the first test "" sits at 0,
// "doIt" at 1 and "DoPort" at 6.
class CacheImage : public StringTableTest {
 protected:
  // A message service with one send type and one menu item for "default".
  static int addService(uint32_t message, uint32_t port, uint32_t type, uint32_t title, uint32_t host = 0) {
    TRRMEntry entry;
    prepareNewEntry(&entry);
    entry.message = message;
    entry.port = port;
    entry.host = host;
    sendTypes[stcount++] = type;
    menuItems[micount++] = str("default");
    menuItems[micount++] = title;
    // addNewEntry returns 1 when the entry is accepted and 0 when it is not, as the tests below
    // assert.
    return addNewEntry(&entry, true);
  }

  // The finished image as the file holds it.
  static std::vector<uint8_t> fileImage(bool print = false) {
    TPMutableData buffer;
    assembleCacheImage(buffer);
    finishCacheImage(buffer, 0, print);
    return std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + buffer.length());
  }
};

TEST_F(CacheImage, OneEntryByteForByte) {
  TRRMEntry entry;
  prepareNewEntry(&entry);
  entry.message = str("doIt");
  entry.port = str("DoPort");
  entry.timeout = 30;
  entry.flags = flagFromPropertyList;
  sendTypes[stcount++] = str("text");
  menuItems[micount++] = str("default");
  menuItems[micount++] = str("Do It");
  ASSERT_EQ(addNewEntry(&entry, true), 1);

  ImageBytes expected;
  // Header words in order: version 3, one entry of 48 bytes at 44, 32 string bytes at 92 = 44 +
  // 48, 8 list words at 124, one head, heads at 148, reserved 0.
  expected.u32(3).u32(1).u32(48).u32(44).u32(32).u32(92).u32(8).u32(124).u32(1).u32(148).u32(0);
  expected.u32(1).u32(6).u32(0).u32(0).u32(0);  // message, port, path, userData, host
  expected.u16(1).u16(0).u16(3).u16(0);         // sendTypes, returnTypes, menuItems, keyEquivalents
  expected.u32(30);                             // timeout
  expected.u16(1).u16(0).u16(0).u16(0x40);      // isHead, next, head, flags
  expected.u32(0).u16(0).u16(0);                // provider, encoded lists
  expected.strings({"", "doIt", "DoPort", "text", "default", "Do It"});  // 32 bytes: no padding
  // List area: word 0, then the send list at index 1 (13 for "text", then 0), the menu list at 3
  // (18, 26, 0) and the heads list at 6 (1, 0).
  for (uint32_t w : {0u, 13u, 0u, 18u, 26u, 0u, 1u, 0u}) expected.u32(w);

  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(file, expected.bytes);
  EXPECT_EQ(cacheImageProblem(file), "");
}

TEST_F(CacheImage, SeveralEntriesWithPaddingAndHeadsLast) {
  const uint32_t open = str("open"), port = str("P"), text = str("text"), rtf = str("rtf");
  str("default");
  const uint32_t openTitle = str("Open"), rtfTitle = str("Open RTF"), host = str("x");  // 41 bytes in all
  ASSERT_EQ(addService(open, port, text, openTitle), 1);
  ASSERT_EQ(addService(open, port, rtf, rtfTitle), 1);
  // The third service reuses the first one's send and menu lists at indices 1 and 3 and carries
  // host offset 39, where "x" begins.
  ASSERT_EQ(addService(open, port, text, openTitle, host), 1);

  ImageBytes expected;
  // Strings start at 188 = 44 + 3 * 48 and end at 229, rounded up to 232 for the lists; 14 list
  // words and two heads put the heads at 232 + 4 * (14 - 2 - 1) = 276.
  expected.u32(3).u32(3).u32(48).u32(44).u32(41).u32(188).u32(14).u32(232).u32(2).u32(276).u32(0);
  auto entry = [&](uint32_t hostField, uint16_t send, uint16_t menu, uint16_t isHead, uint16_t next, uint16_t head) {
    expected.u32(1).u32(6).u32(0).u32(0).u32(hostField);
    expected.u16(send).u16(0).u16(menu).u16(0).u32(0);
    expected.u16(isHead).u16(next).u16(head).u16(0);
    expected.u32(0).u16(0).u16(0);
  };
  entry(0, 1, 3, 1, 3, 0);
  entry(0, 6, 8, 1, 0, 1);
  entry(39, 1, 3, 0, 0, 0);
  expected.strings({"", "open", "P", "text", "rtf", "default", "Open", "Open RTF", "x"}).zeros(3);
  // The last three words are the heads list: the two entries with isHead set, then the terminator.
  for (uint32_t w : {0u, 8u, 0u, 17u, 25u, 0u, 13u, 0u, 17u, 30u, 0u, 1u, 2u, 0u}) expected.u32(w);

  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(file, expected.bytes);
  EXPECT_EQ(cacheImageProblem(file), "");
}

TEST_F(CacheImage, PaddingFollowsTheStringAreaSize) {
  struct Case {
    std::string extra;  // inserted after the strings of the entry
    uint32_t padding;
  };
  // "", "m", "p", "t", "default", "T" take 17 bytes, after the 92 of the
  // header and the entry.
  for (const Case& c : {Case{"", 3}, Case{"a", 1}, Case{"ab", 0}, Case{"abc", 3}, Case{"abcd", 2}}) {
    if (!sTable) SetUp();  // the previous image destroyed the table
    const uint32_t m = str("m"), p = str("p"), t = str("t");
    str("default");
    const uint32_t title = str("T");
    if (!c.extra.empty()) str(c.extra);
    ASSERT_EQ(addService(m, p, t, title), 1);
    std::vector<uint8_t> file = fileImage();
    // At byte offsets 16, 20 and 28 the header holds stringsSize, stringsOffset and listsOffset.
    const uint32_t stringsEnd = be32At(file, 20) + be32At(file, 16);
    EXPECT_EQ(be32At(file, 28) - stringsEnd, c.padding) << c.extra;
    EXPECT_EQ(cacheImageProblem(file), "") << c.extra;
  }
}

TEST_F(CacheImage, NoEntryGivesAnEmptyImageAndPrintsNothing) {
  TRRMEntry entry;
  prepareNewEntry(&entry);
  sendTypes[stcount++] = str("text");
  ASSERT_EQ(addNewEntry(&entry, true), 0);  // its lists stay, but no entry was accepted
  testing::internal::CaptureStdout();
  // With no accepted entry the image stays empty, so finishCacheImage returns before printing even
  // though printing is requested.
  std::vector<uint8_t> file = fileImage(true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(indirectStrings, nullptr) << "the tables go all the same";
  EXPECT_EQ(sTable, nullptr);
}

TEST_F(CacheImage, AssemblyFreesTheRunsTables) {
  ASSERT_EQ(addService(str("m"), str("p"), str("t"), str("T")), 1);
  TPMutableData buffer;
  assembleCacheImage(buffer);
  EXPECT_GT(buffer.length(), 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(indirectStrings, nullptr);
  EXPECT_EQ(sTable, nullptr);
  EXPECT_EQ(runningHeadCount, 0);
}

TEST_F(CacheImage, HeadCountMismatchIsLoggedAndTheImageWritten) {
  ASSERT_EQ(addService(str("m"), str("p"), str("t"), str("T")), 1);
  // Forced away from what getHeads counts, so assembly logs the mismatch on standard error but
  // goes on.
  runningHeadCount = 5;
  testing::internal::CaptureStderr();
  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "offerscan: headcount wrong\n");
  EXPECT_EQ(be32At(file, 32), 1u) << "the header carries what getHeads counted";
  EXPECT_EQ(cacheImageProblem(file), "");
}

TEST_F(CacheImage, EntryWithoutListsStillGetsAHeadsList) {
  TRRMEntry entry;
  prepareNewEntry(&entry);
  entry.flags = flagSpellChecker;
  entry.userData = str("en.dict");
  entry.path = str("/bin/sh");  // a script or binary: runnable once object files are read
  addTRRMEntry(&entry);         // straight in, whatever isOk says of this machine
  // Three list words and one head put the heads list at listsOffset + 4 * (3 - 1 - 1), the word
  // right after word 0.
  std::vector<uint8_t> file = fileImage();
  EXPECT_EQ(cacheImageProblem(file), "");
  EXPECT_EQ(be32At(file, 24), 3u) << "0, the head 1, and its terminator";
}

TEST_F(CacheImage, ProcessRequestDataWithNothingFoundLeavesTheImageEmpty) {
  TPMutableData buffer;
  testing::internal::CaptureStdout();
  processRequestData(nullptr, 0, {}, {}, buffer, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(buffer.length(), 0u);
  EXPECT_EQ(sTable, nullptr);
}

TEST(ByteSwap, SwapsWordsInPlace) {
  uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  swapLongs(bytes, 0);
  swapShorts(bytes, 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Two four-byte words from offset 1 are reversed: 2 3 4 5 becomes 5 4 3 2 and 6 7 8 9 becomes 9
  // 8 7 6.
  swapLongs(bytes + 1, 2);  // unaligned on purpose
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{1, 5, 4, 3, 2, 9, 8, 7, 6}));
  // Three pairs from offset 0 are swapped: (1 5), (4 3) and (2 9) become (5 1), (3 4) and (9 2).
  swapShorts(bytes, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{5, 1, 3, 4, 9, 2, 8, 7, 6}));
}

// A version-2 record ends after its flags: the bytes that a version-3
// record uses for its provider and encoded lists are left as they are.
TEST(ByteSwap, OlderVersionsLeaveTheTailOfEachRecordAlone) {
  if constexpr (std::endian::native == std::endian::big) GTEST_SKIP() << "nothing to convert";
  // Version 2, one entry at 44, 4 string bytes at 92, 3 list words at 96, one head at 100 = 96 + 4
  // * (3 - 1 - 1); the image ends at 96 + 12 = 108.
  TRRMHeader header{2, 1, 48, 44, 4, 92, 3, 96, 1, 100, 0};
  std::vector<uint8_t> image(108, 0);
  std::memcpy(image.data(), &header, sizeof header);
  // Each entry byte holds its offset within the record, so an untouched byte still reads as that
  // offset and a moved one shows where it came from.
  for (int i = 0; i < 48; ++i) image[44 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  const uint32_t words[3] = {0, 1, 0};
  std::memcpy(image.data() + 96, words, sizeof words);
  swapOutRMData(image.data());
  EXPECT_EQ(be32At(image, 0), 2u);
  EXPECT_EQ(be32At(image, 36), 100u);
  EXPECT_EQ(image[44], 3) << "message reversed";
  // sendTypes is the 16-bit pair at record bytes 20 and 21, so swapping puts 21 first.
  EXPECT_EQ(image[64], 21) << "sendTypes swapped";
  EXPECT_EQ(image[84], 84 - 44) << "provider untouched";
  EXPECT_EQ(image[91], 91 - 44);
  EXPECT_EQ(be32At(image, 100), 1u) << "the list area converted";
}

TEST(ByteSwap, SwappingInUndoesSwappingOut) {
  // Two version-3 entries fill 44 to 140, the strings 140 to 144, and three list words 144 to 156
  // with the heads at 148.
  TRRMHeader header{3, 2, 48, 44, 4, 140, 3, 144, 1, 148, 0};
  std::vector<uint8_t> image(156, 0);
  std::memcpy(image.data(), &header, sizeof header);
  for (std::size_t i = 44; i < 140; ++i) image[i] = static_cast<uint8_t>(i);
  const uint32_t words[3] = {0, 1, 0};
  std::memcpy(image.data() + 144, words, sizeof words);
  const std::vector<uint8_t> native = image;
  swapOutRMData(image.data());
  EXPECT_EQ(be32At(image, 4), 2u);
  swapInRMData(image.data());
  EXPECT_EQ(image, native);
}

}  // namespace
