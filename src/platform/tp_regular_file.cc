// SPDX-License-Identifier: MIT
#include "platform/tp_regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tp_exception.h"
#include "platform/tp_format.h"
#include "platform/tp_path_anchor.h"

void TPRaiseFileTooLarge(const TPString& what) {
  TPRaise(TPFileTooLargeException,
          TPStringWithFormat("%@ is larger than %ld bytes", what, static_cast<long>(TPFileSizeLimit)));
}

namespace {

// The names of the files opened, one after the other, in one buffer.
std::string nameBuffer;

}  // namespace

std::optional<TPRegularFile> TPRegularFile::openAtPath(const TPString& path) {
  const char* name = nullptr;
  try {
    name = path.cStringInto(nameBuffer);
  } catch (...) {
    return std::nullopt;  // no file can have this name
  }
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = TPAnchoredOpen(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return std::nullopt;
  }
  return TPRegularFile(path, fd, static_cast<std::size_t>(info.st_size));
}

TPRegularFile::~TPRegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::vector<uint8_t>> TPRegularFile::readAt(std::size_t offset, std::size_t length) const {
  if (offset >= size_) return std::vector<uint8_t>();
  length = std::min(length, size_ - offset);
  std::vector<uint8_t> bytes(length);
  std::size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd_, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shortened since it was opened
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<TPData> TPRegularFile::readAll() const {
  // Checked on the length fstat gave, before any memory is taken: a sparse
  // file of terabytes costs nothing to make.
  if (size_ > TPFileSizeLimit) TPRaiseFileTooLarge(path_);
  std::optional<std::vector<uint8_t>> bytes = readAt(0, size_);
  if (!bytes) return std::nullopt;
  return TPData(std::move(*bytes));
}
