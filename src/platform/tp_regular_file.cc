// SPDX-License-Identifier: MIT
#include "platform/tp_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/tp_anchored_calls.h"
#include "platform/tp_exception.h"
#include "platform/tp_format.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_system_calls.h"

void TPRaiseFileTooLarge(const TPString& what) {
  throw TPFileTooLarge(TPString(TPFileTooLargeException),
                       TPStringWithFormat("%@ is larger than %ld bytes", what, static_cast<long>(TPFileSizeLimit)));
}

bool TPIsOutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

void TPRaiseOutOfResources(const char* path, int error) {
  throw TPOutOfResources(TPString(TPOutOfResourcesException),
                         TPStringWithFormat("%@: %s", TPString::stringWithCString(path), std::strerror(error)));
}

namespace {

// The names of the files opened, one after the other, in one buffer.
std::string nameBuffer;

// The bytes of a file's start read at once: an object file's headers, the
// magic number of a text, or the whole of most provider files.
constexpr std::size_t headLength = 4096;

// The reading budget of the provider being read: whether there is one, the
// bytes charged to it, and the files charged with their bytes so far.
struct ReadingBudget {
  bool active = false;
  std::size_t spent = 0;
  std::unordered_map<TPFileIdentity, std::size_t, TPFileIdentityHash> charged;
};
ReadingBudget budget;

// Charges up to length more bytes of file (never more than its size in
// all) to the budget, or raises TPProviderTooLarge when they would pass it.
void chargeRead(const TPRegularFile& file, std::size_t length) {
  if (!budget.active) return;
  auto it = budget.charged.find(file.identity());
  std::size_t already = it == budget.charged.end() ? 0 : it->second;
  std::size_t more = std::min(length, file.size() > already ? file.size() - already : 0);
  if (more == 0) return;
  if (more > TPFileSizeLimit - budget.spent) {
    throw TPProviderTooLarge(TPString(TPFileTooLargeException),
                             TPStringWithFormat("%@ takes the files read for one provider past %ld bytes", file.path(),
                                                static_cast<long>(TPFileSizeLimit)));
  }
  budget.charged[file.identity()] = already + more;
  budget.spent += more;
}

}  // namespace

void TPBeginReadingBudget() {
  budget.active = true;
  budget.spent = 0;
  budget.charged.clear();
}

void TPEndReadingBudget() {
  budget.active = false;
  budget.spent = 0;
  budget.charged.clear();
}

std::optional<TPRegularFile> TPRegularFile::openAtPath(const TPString& path) {
  const char* name = nullptr;
  try {
    name = path.cStringInto(nameBuffer);
  } catch (...) {
    return std::nullopt;  // no file can have this name
  }
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = TPAnchoredOpen(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && TPIsOutOfResources(errno)) TPRaiseOutOfResources(name, errno);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return std::nullopt;
  }
  return TPRegularFile(path, fd, static_cast<std::size_t>(info.st_size),
                       TPFileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
}

TPRegularFile::~TPRegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

TPRegularFile& TPRegularFile::operator=(TPRegularFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  path_ = std::move(other.path_);
  fd_ = other.fd_;
  size_ = other.size_;
  identity_ = other.identity_;
  head_ = std::move(other.head_);
  headRead_ = other.headRead_;
  other.fd_ = -1;
  return *this;
}

bool TPRegularFile::readInto(uint8_t* bytes, std::size_t offset, std::size_t length, std::size_t& got) const {
  got = 0;
  while (got < length) {
    ssize_t n = TPSystemCallTable().pread(fd_, bytes + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) {
      throw TPFileReadError(TPString(TPFileReadException), TPStringWithFormat("%@: %s", path_, std::strerror(EIO)));
    }
    if (n < 0) return false;
    if (n == 0) break;  // shortened since it was opened
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool TPRegularFile::readHead() const {
  if (headRead_) return true;
  std::vector<uint8_t> head(std::min(size_, headLength));
  std::size_t got = 0;
  if (!readInto(head.data(), 0, head.size(), got)) return false;
  head.resize(got);
  head_ = std::move(head);
  headRead_ = true;
  return true;
}

std::optional<std::string_view> TPRegularFile::viewAt(std::size_t offset, std::size_t length) const {
  if (offset >= size_) return std::string_view();
  length = std::min(length, size_ - offset);
  if (offset + length > std::min(size_, headLength) || !readHead()) return std::nullopt;
  // A head shorter than asked for: the file was shortened before it was read.
  if (offset >= head_.size()) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(head_.data()) + offset,
                          std::min(length, head_.size() - offset));
}

std::optional<std::vector<uint8_t>> TPRegularFile::readAt(std::size_t offset, std::size_t length) const {
  if (offset >= size_) return std::vector<uint8_t>();
  length = std::min(length, size_ - offset);
  if (offset + length <= std::min(size_, headLength)) {
    std::optional<std::string_view> kept = viewAt(offset, length);
    if (!kept) return std::nullopt;
    // As bytes, so that the copy is one block move rather than a loop.
    const auto* begin = reinterpret_cast<const uint8_t*>(kept->data());
    return std::vector<uint8_t>(begin, begin + kept->size());
  }
  chargeRead(*this, length);
  std::vector<uint8_t> bytes(length);
  std::size_t got = 0;
  if (!readInto(bytes.data(), offset, length, got)) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

bool TPRegularFile::readAllInto(std::vector<uint8_t>& buffer) const {
  // Checked on the length fstat gave, before any memory is taken: a sparse
  // file of terabytes costs nothing to make.
  if (size_ > TPFileSizeLimit) TPRaiseFileTooLarge(path_);
  chargeRead(*this, size_);
  if (headRead_ && size_ <= headLength) {
    buffer.assign(head_.begin(), head_.end());  // the whole file, as it was read
    return true;
  }
  buffer.resize(size_);
  std::size_t got = 0;
  if (!readInto(buffer.data(), 0, size_, got)) return false;
  buffer.resize(got);
  return true;
}

std::optional<TPData> TPRegularFile::readAll() const {
  std::vector<uint8_t> bytes;
  if (!readAllInto(bytes)) return std::nullopt;
  return TPData(std::move(bytes));
}
