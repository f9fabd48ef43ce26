// SPDX-License-Identifier: MIT
#include "inspect/native_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cache_bytes_fixture.h"

namespace {

// Reads the version at offset 0, a next field at 44 + 34 and a list word at 200 + 36 from the
// fixture, then checks that string bytes at 44 + 144 come through unswapped.
TEST(NativeImage, HasNumbersInThisMachinesOrder) {
  std::vector<uint8_t> native = nativeImageFromCache(validCache());
  uint32_t version, listWord9;
  uint16_t next;
  std::memcpy(&version, &native[0], 4);
  std::memcpy(&next, &native[44 + 34], 2);
  std::memcpy(&listWord9, &native[200 + 36], 4);
  EXPECT_EQ(version, 3u);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(listWord9, 1u);
  EXPECT_EQ(std::memcmp(&native[44 + 144], "\0open\0T\0en", 11), 0);  // strings untouched
}

}  // namespace
