// SPDX-License-Identifier: MIT
// TPData: read-only bytes, owned or mapped from a file. TPMutableData: a
// growable buffer that can be written to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/tp_string.h"

class TPData {
 public:
  TPData() = default;
  explicit TPData(std::vector<uint8_t> bytes);

  /// The file mapped read-only; none when it cannot be opened or mapped (an
  /// empty file maps to empty data).
  static std::optional<TPData> dataWithContentsOfMappedFile(const TPString& path);
  /// The file read into memory; none when it cannot be read or is not a
  /// regular file. Raises TPFileTooLargeException for a file above
  /// TPFileSizeLimit, before its bytes are read; a file that grows as it is
  /// read is read up to the length it had when it was opened.
  static std::optional<TPData> dataWithContentsOfFile(const TPString& path);

  const uint8_t* bytes() const { return bytes_; }
  std::size_t length() const { return length_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_), length_}; }
  friend bool operator==(const TPData& a, const TPData& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const void> owner_;
  const uint8_t* bytes_ = nullptr;
  std::size_t length_ = 0;
};

class TPMutableData {
 public:
  TPMutableData() = default;
  /// Mutable data over existing contents, a mapped file's among them: they
  /// are read where they are until the first change copies them into a
  /// buffer of the data's own.
  explicit TPMutableData(TPData contents) : contents_(std::move(contents)) {}
  static TPMutableData dataWithCapacity(std::size_t capacity);

  void appendBytes(const void* bytes, std::size_t length);
  /// Makes room for capacity bytes in all: appends up to that length then
  /// move nothing and take no more memory.
  void reserveCapacity(std::size_t capacity);
  uint8_t* mutableBytes();
  const uint8_t* bytes() const { return contents_ ? contents_->bytes() : bytes_.data(); }
  std::size_t length() const { return contents_ ? contents_->length() : bytes_.size(); }

  /// Writes the bytes to the file at path and flushes them to disk. Not
  /// atomically: the file is truncated and rewritten in place. Atomically: a
  /// temporary beside it is written, flushed and renamed over it. Returns
  /// false when any step fails.
  bool writeToFile(const TPString& path, bool atomically) const;
  /// Writes all the bytes at the descriptor's position, going on after an
  /// interrupted or short write; false when a write fails.
  bool writeToFileDescriptor(int fd) const;

 private:
  /// Copies borrowed contents into bytes_; returns them so that a caller can
  /// keep them alive a moment longer.
  std::optional<TPData> takeContents();

  std::vector<uint8_t> bytes_;
  std::optional<TPData> contents_;  // set until the first change
};
