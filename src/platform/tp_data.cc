// SPDX-License-Identifier: MIT
#include "platform/tp_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

#include "platform/tp_regular_file.h"
#include "platform/tp_system_calls.h"

namespace {

// Closes the descriptor on every return from dataWithContentsOfMappedFile; a negative fd means the
// open failed.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) TPSystemCallTable().close(fd);
  }
};

bool writeAll(int fd, const uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = TPSystemCallTable().write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // no progress and no error: the device says no more
      return false;
    }
    // A short write moves on: 10 bytes with 4 written leave 6 for the next call, starting 4 bytes
    // in.
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeFlushed(const std::string& path, const uint8_t* bytes, std::size_t length) {
  // O_TRUNC drops any old contents; a new file gets mode 0644, less the umask.
  int fd = TPSystemCallTable().open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes, length);
  // fsync and close run even after a failed write, so the descriptor is always closed; the result
  // is true only if all three steps succeeded.
  ok = TPSystemCallTable().fsync(fd) == 0 && ok;
  return TPSystemCallTable().close(fd) == 0 && ok;
}

}  // namespace

// bytes_ points into the vector's heap buffer, which the shared owner keeps in place for every
// copy of this data.
TPData::TPData(std::vector<uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  bytes_ = owned->data();
  length_ = owned->size();
  owner_ = std::move(owned);
}

std::optional<TPData> TPData::dataWithContentsOfMappedFile(const TPString& path) {
  FileDescriptor file{::open(path.fileSystemRepresentation().c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info;
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  TPData data;
  // An empty regular file gives empty data without a mapping, as mmap refuses a length of 0.
  if (info.st_size == 0) return data;
  auto length = static_cast<std::size_t>(info.st_size);
  // The mapping stays valid after FileDescriptor closes the file on return.
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (address == MAP_FAILED) return std::nullopt;
  // The last owner, of all the copies of the data, unmaps the file.
  std::shared_ptr<const void> mapping(address,
                                      [length](const void* mapped) { ::munmap(const_cast<void*>(mapped), length); });
  data.bytes_ = static_cast<const uint8_t*>(address);
  data.length_ = length;
  data.owner_ = std::move(mapping);
  return data;
}

std::optional<TPData> TPData::dataWithContentsOfFile(const TPString& path) {
  // Opened without blocking, regular files only: a named pipe must not hang
  // the run.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(path);
  if (!file) return std::nullopt;
  return file->readAll();
}

TPMutableData TPMutableData::dataWithCapacity(std::size_t capacity) {
  TPMutableData data;
  data.bytes_.reserve(capacity);
  return data;
}

std::optional<TPData> TPMutableData::takeContents() {
  // Emptying contents_ switches bytes() and length() to bytes_, which now holds the copy.
  std::optional<TPData> previous = std::exchange(contents_, std::nullopt);
  if (previous) bytes_.assign(previous->bytes(), previous->bytes() + previous->length());
  return previous;
}

uint8_t* TPMutableData::mutableBytes() {
  // Any writable access copies borrowed contents first, so writes never reach a mapped file or
  // bytes shared with other data.
  takeContents();
  return bytes_.data();
}

void TPMutableData::appendBytes(const void* bytes, std::size_t length) {
  // The old contents stay alive until the append is done: the bytes may be
  // their own.
  std::optional<TPData> previous = takeContents();
  const auto* first = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), first, first + length);
}

void TPMutableData::reserveCapacity(std::size_t capacity) {
  takeContents();
  bytes_.reserve(capacity);
}

bool TPMutableData::writeToFileDescriptor(int fd) const { return writeAll(fd, bytes(), length()); }

bool TPMutableData::writeToFile(const TPString& path, bool atomically) const {
  std::string target = path.fileSystemRepresentation();
  if (!atomically) return writeFlushed(target, bytes(), length());
  // The temporary sits beside the target, named as the target plus ".tmp" and the process id, so
  // the rename replaces the target in one step within one directory.
  std::string temporary = target + ".tmp" + std::to_string(::getpid());
  if (!writeFlushed(temporary, bytes(), length()) ||
      TPSystemCallTable().rename(temporary.c_str(), target.c_str()) != 0) {
    // On any failure the temporary is removed and the target keeps its old contents.
    TPSystemCallTable().unlink(temporary.c_str());
    return false;
  }
  return true;
}
