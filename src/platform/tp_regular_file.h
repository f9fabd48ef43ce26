// Reading a regular file's bytes without mapping it: a file truncated by
// someone else while we read it gives fewer bytes, never a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/tp_data.h"
#include "platform/tp_string.h"

/// An open regular file. Opening never blocks: a FIFO, a device or a
/// directory is refused.
class TPRegularFile {
 public:
  /// None when the file cannot be opened or is not a regular file.
  static std::optional<TPRegularFile> openAtPath(const TPString& path);

  TPRegularFile(TPRegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  TPRegularFile& operator=(TPRegularFile&&) = delete;
  ~TPRegularFile();

  /// The file's length when it was opened.
  std::size_t size() const { return size_; }
  /// Up to length bytes from offset; fewer when the file ends first; none on
  /// a read error.
  std::optional<std::vector<uint8_t>> readAt(std::size_t offset, std::size_t length) const;
  /// All bytes up to the length the file had when it was opened.
  std::optional<TPData> readAll() const;

 private:
  TPRegularFile(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::size_t size_;
};
