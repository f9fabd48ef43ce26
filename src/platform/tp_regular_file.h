// SPDX-License-Identifier: MIT
// Reading a regular file's bytes without mapping it: a file truncated by
// someone else while we read it gives fewer bytes, never a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tp_data.h"
#include "platform/tp_exception.h"
#include "platform/tp_string.h"

/// The most bytes read whole from one file, or from one section of an object
/// file: 64 MiB. Provider texts are kilobytes; a whole cache of the largest
/// size the format admits (32767 entries, 65535 list words) fits in a few
/// megabytes even with long names. A file above it is refused before any
/// memory is taken for it.
inline constexpr std::size_t TPFileSizeLimit = std::size_t{64} << 20;

/// Raised for a file (or a section) larger than TPFileSizeLimit; the reason
/// names the file.
inline constexpr const char* TPFileTooLargeException = "TPFileTooLargeException";

/// A file that could not be read at all (too large, a failed read, no
/// descriptors or memory left), as against one read that does not parse: a
/// reader that takes a parse failure for "no such list" passes these on.
class TPReadFailure : public TPException {
 public:
  using TPException::TPException;
};

/// What TPRaiseFileTooLarge raises: a TPException named
/// TPFileTooLargeException, of its own type so that handlers tell it apart.
class TPFileTooLarge : public TPReadFailure {
 public:
  using TPReadFailure::TPReadFailure;
};

/// Raises TPFileTooLarge for what, a file or a part of one.
[[noreturn]] void TPRaiseFileTooLarge(const TPString& what);

/// What a read raises when it would take the reading of one provider past
/// TPFileSizeLimit: a TPFileTooLarge (named TPFileTooLargeException) of its
/// own type, so that a handler that passes over one file too large to read
/// still lets this one skip the whole provider.
class TPProviderTooLarge : public TPFileTooLarge {
 public:
  using TPFileTooLarge::TPFileTooLarge;
};

/// Starts a reading budget of TPFileSizeLimit bytes for one provider: from
/// now until TPEndReadingBudget, the files read whole (and the parts of files
/// read beyond their first kilobytes) count together against it, each file
/// once by its identity (device and inode), so links to one file cost it
/// once. A read that would pass it raises TPProviderTooLarge before any
/// memory is taken for it. A budget begun replaces the one before.
void TPBeginReadingBudget();
/// Ends the budget: only the limit of each file holds.
void TPEndReadingBudget();

/// A file's identity: links to one file have the same.
struct TPFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const TPFileIdentity&) const = default;
};

/// Hashes a TPFileIdentity, for the tables that look files up by it: a
/// bundle of many language directories must not cost the square of them.
struct TPFileIdentityHash {
  std::size_t operator()(const TPFileIdentity& identity) const {
    return std::hash<uint64_t>()(identity.inode) ^ (std::hash<uint64_t>()(identity.device) << 1);
  }
};

/// Raised for a file that the system could not read (an I/O error): unlike
/// a file that is not there or not allowed, it is no file to pass over in
/// silence. The reason names the file and the error.
inline constexpr const char* TPFileReadException = "TPFileReadException";

/// What a failed read raises: a TPException named TPFileReadException.
class TPFileReadError : public TPReadFailure {
 public:
  using TPReadFailure::TPReadFailure;
};

/// Raised when a file or directory could not be opened or listed because the
/// process ran out of descriptors or memory (EMFILE, ENFILE, ENOMEM): not
/// the file's fault, and no reason to pass it over. The reason is the path,
/// ": " and the system's text for the error.
inline constexpr const char* TPOutOfResourcesException = "TPOutOfResourcesException";

/// What TPRaiseOutOfResources raises: a TPException named
/// TPOutOfResourcesException.
class TPOutOfResources : public TPReadFailure {
 public:
  using TPReadFailure::TPReadFailure;
};

/// True for the errors TPOutOfResourcesException stands for.
bool TPIsOutOfResources(int error);

/// Raises TPOutOfResources for path and error.
[[noreturn]] void TPRaiseOutOfResources(const char* path, int error);

/// An open regular file. Opening never blocks: a FIFO, a device or a
/// directory is refused.
class TPRegularFile {
 public:
  /// None when the file cannot be opened or is not a regular file.
  static std::optional<TPRegularFile> openAtPath(const TPString& path);

  TPRegularFile(TPRegularFile&& other) noexcept
      : path_(std::move(other.path_)),
        fd_(other.fd_),
        size_(other.size_),
        identity_(other.identity_),
        head_(std::move(other.head_)),
        headRead_(other.headRead_) {
    other.fd_ = -1;
  }
  /// Closes this file and takes other's place.
  TPRegularFile& operator=(TPRegularFile&& other) noexcept;
  ~TPRegularFile();

  const TPString& path() const { return path_; }
  /// The file's length when it was opened.
  std::size_t size() const { return size_; }
  /// The file's identity when it was opened.
  const TPFileIdentity& identity() const { return identity_; }
  /// Up to length bytes from offset; fewer when the file ends first; none on
  /// a read error. The caller bounds length: memory for it is taken at once.
  /// The first kilobytes are read once, on the first request that lies in
  /// them, and later requests there are answered from memory: the readers
  /// of headers ask for a few bytes at a time.
  std::optional<std::vector<uint8_t>> readAt(std::size_t offset, std::size_t length) const;
  /// The bytes readAt gives, without a copy, when they lie within the first
  /// kilobytes: a view that lives as long as this file. None for bytes
  /// beyond them, or when they cannot be read.
  std::optional<std::string_view> viewAt(std::size_t offset, std::size_t length) const;
  /// All bytes up to the length the file had when it was opened. Raises
  /// TPFileTooLargeException when that length is above TPFileSizeLimit.
  std::optional<TPData> readAll() const;
  /// The same bytes into buffer, whose memory the caller keeps for the next
  /// file; false on a read error.
  bool readAllInto(std::vector<uint8_t>& buffer) const;

 private:
  TPRegularFile(TPString path, int fd, std::size_t size, TPFileIdentity identity)
      : path_(std::move(path)), fd_(fd), size_(size), identity_(identity) {}
  bool readInto(uint8_t* bytes, std::size_t offset, std::size_t length, std::size_t& got) const;
  bool readHead() const;
  TPString path_;
  int fd_;
  std::size_t size_;
  TPFileIdentity identity_;
  mutable std::vector<uint8_t> head_;  // the first bytes, once headRead_
  mutable bool headRead_ = false;
};
