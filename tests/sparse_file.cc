// SPDX-License-Identifier: MIT
#include "sparse_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

// O_TRUNC empties a file that already exists, so only the pieces written here and the final length
// decide its contents.
std::string writeSparseFile(const std::string& path, const std::vector<SparsePiece>& pieces, uint64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0) return path;
  for (const SparsePiece& piece : pieces) {
    EXPECT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)),
              static_cast<ssize_t>(piece.bytes.size()))
        << path;
  }
  struct stat info;
  // ftruncate is only called to lengthen the file, which leaves a hole up to size; when a piece
  // already reaches past size (10 bytes at offset 100 with size 50 gives 110), that longer length
  // stays.
  if (::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) < size) {
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
  }
  ::close(fd);
  return path;
}
