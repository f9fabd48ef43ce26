// SPDX-License-Identifier: MIT
#include "platform/tp_regular_file.h"

#include <gtest/gtest.h>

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
    EXPECT_NE(tooLargeReason([&] { TPStringWithContentsOfFile(TPString::stringWithCString(path)); }), "");
    EXPECT_NE(tooLargeReason([&] { TRMapFile(path.c_str(), TR_READONLY); }), "");
    EXPECT_NE(tooLargeReason([&] { TPData::dataWithContentsOfFile(TPString::stringWithCString(path)); }), "");
  }
}

}  // namespace
