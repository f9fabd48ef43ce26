// SPDX-License-Identifier: MIT
#include "platform/tp_file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/tp_anchored_calls.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_system_calls.h"

namespace {

// The file system's representation, or none for a path that has none.
std::optional<std::string> representation(const TPString& path) {
  if (!path.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) return std::nullopt;
  return path.fileSystemRepresentation();
}

// The same in one buffer that every examination uses again, or null: a
// provider's files are examined several times each, by paths that are
// longer than a string holds without memory of its own.
std::string pathBuffer;
const char* bufferedRepresentation(const TPString& path) {
  if (!path.canBeConvertedToEncoding(TPString::defaultCStringEncoding())) return nullptr;
  return path.cStringInto(pathBuffer);
}

}  // namespace

double TPTimeIntervalSinceNow(double date) {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  return date - (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6);
}

TPFileManager& TPFileManager::defaultManager() {
  static TPFileManager manager;
  return manager;
}

bool TPFileManager::fileExistsAtPath(const TPString& path) const {
  const char* p = bufferedRepresentation(path);
  struct stat info;
  return p && TPAnchoredStat(p, &info, true) == 0;
}

bool TPFileManager::isReadableFileAtPath(const TPString& path) const {
  const char* p = bufferedRepresentation(path);
  return p && TPAnchoredAccess(p, R_OK) == 0;
}

bool TPFileManager::fileExistsAtPath(const char* path) const { return TPAnchoredAccess(path, F_OK) == 0; }

bool TPFileManager::isRegularFileAtPath(const char* path) const {
  struct stat info;
  return TPAnchoredStat(path, &info, true) == 0 && S_ISREG(info.st_mode);
}

bool TPFileManager::isExecutableFileAtPath(const char* path) const { return TPAnchoredAccess(path, X_OK) == 0; }

bool TPFileManager::createDirectoryAtPath(const TPString& path) const {
  auto p = representation(path);
  return p && TPSystemCallTable().mkdir(p->c_str(), 0755) == 0;
}

std::optional<TPFileAttributes> TPFileManager::fileAttributesAtPath(const TPString& path, bool traverseLink) const {
  const char* p = bufferedRepresentation(path);
  struct stat info;
  if (!p || TPAnchoredStat(p, &info, traverseLink) != 0) return std::nullopt;
  TPFileAttributes attributes;
  if (S_ISREG(info.st_mode)) {
    attributes.fileType = TPFileType::regular;
  } else if (S_ISDIR(info.st_mode)) {
    attributes.fileType = TPFileType::directory;
  } else if (S_ISLNK(info.st_mode)) {
    attributes.fileType = TPFileType::symbolicLink;
  }
  attributes.modificationDate =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  attributes.size = static_cast<uint64_t>(info.st_size);
  return attributes;
}

bool TPFileManager::removeFileAtPath(const TPString& path) const {
  auto p = representation(path);
  return p && TPSystemCallTable().unlink(p->c_str()) == 0;
}

bool TPFileManager::movePath(const TPString& from, const TPString& to) const {
  auto source = representation(from);
  auto target = representation(to);
  if (!source || !target || TPSystemCallTable().rename(source->c_str(), target->c_str()) != 0) return false;
  // Make the rename itself durable.
  std::string directory = to.stringByDeletingLastPathComponent().fileSystemRepresentation();
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    TPSystemCallTable().fsync(fd);
    ::close(fd);
  }
  return true;
}

namespace {

// What a listing's d_type says plainly; links and unknowns are examined by
// whoever needs to know.
std::optional<TPFileType> listedType(unsigned char type) {
  if (type == DT_REG) return TPFileType::regular;
  if (type == DT_DIR) return TPFileType::directory;
  return std::nullopt;
}

// A name's first eight bytes as a number that orders as they do.
uint64_t nameHead(std::string_view name) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
  uint64_t head = 0;
  for (unsigned char byte : bytes) head = head << 8 | byte;
  return head;
}

}  // namespace

std::optional<std::vector<TPDirectoryEntry>> TPFileManager::directoryEntriesAtPath(const TPString& path,
                                                                                   int* error) const {
  const char* p = bufferedRepresentation(path);
  // Out of descriptors or memory, a listing raises: no caller may take it
  // for a directory that is missing or empty.
  auto failed = [error, p](int code) -> std::optional<std::vector<TPDirectoryEntry>> {
    if (TPIsOutOfResources(code)) TPRaiseOutOfResources(p, code);
    if (error) *error = code;
    return std::nullopt;
  };
  if (!p) return failed(ENOENT);  // a name no file can have
  int fd = TPAnchoredOpen(p, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* open) { ::close(*open); });
  // The listing read straight from the kernel: a directory stream would
  // examine the directory once more for nothing. The names gather in one
  // buffer kept from listing to listing, each at its offset.
  struct Place {
    uint64_t head;  // the name's first eight bytes, big-endian, NUL-padded
    std::size_t offset;
    std::size_t length;
    unsigned char type;
  };
  static std::string names;
  static std::vector<Place> places;
  names.clear();
  places.clear();
  alignas(8) char listing[16384];
  for (;;) {
    // An error is no end: a listing cut short would pass for a directory
    // that holds fewer names.
    ssize_t length = TPSystemCallTable().getdents64(fd, listing, sizeof listing);
    if (length < 0) return failed(errno);
    if (length == 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      places.push_back(Place{nameHead(name), names.size(), name.size(), entry->d_type});
      names.append(name);
    }
  }
  auto nameAt = [](const Place& place) { return std::string_view(names).substr(place.offset, place.length); };
  // Byte-value order. Names hold no NUL, so the padded heads order as the
  // names do, and most names differ within them.
  std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    if (a.head != b.head) return a.head < b.head;
    return nameAt(a) < nameAt(b);
  });
  std::vector<TPDirectoryEntry> entries;
  entries.reserve(places.size());
  for (const Place& place : places) {
    entries.push_back(TPDirectoryEntry{TPString::stringWithCString(nameAt(place)), listedType(place.type)});
  }
  return entries;
}

std::optional<std::vector<TPString>> TPFileManager::directoryContentsAtPath(const TPString& path, int* error) const {
  std::optional<std::vector<TPDirectoryEntry>> entries = directoryEntriesAtPath(path, error);
  if (!entries) return std::nullopt;
  std::vector<TPString> contents;
  contents.reserve(entries->size());
  for (TPDirectoryEntry& entry : *entries) contents.push_back(std::move(entry.name));
  return contents;
}
