// SPDX-License-Identifier: MIT
// TPFileManager: the file operations the program relies on, on the shared
// manager (defaultManager). Paths are TPStrings in the file system's
// representation (ISO-8859-1 bytes).
#pragma once

#include <optional>
#include <vector>

#include "platform/tp_string.h"

enum class TPFileType { regular, directory, symbolicLink, other };

/// One name of a directory listing, with the kind the listing itself gives
/// when it gives it plainly: a regular file or a directory. None for a
/// symbolic link (where the name leads is not listed), another kind of file,
/// or a file system that does not say.
struct TPDirectoryEntry {
  TPString name;
  std::optional<TPFileType> listedType;
};

struct TPFileAttributes {
  TPFileType fileType = TPFileType::other;
  /// TPFileModificationDate, in seconds since the epoch.
  double modificationDate = 0;
  uint64_t size = 0;
};

/// Seconds from now to date: negative for a date in the past.
double TPTimeIntervalSinceNow(double date);

class TPFileManager {
 public:
  static TPFileManager& defaultManager();

  bool fileExistsAtPath(const TPString& path) const;
  bool isReadableFileAtPath(const TPString& path) const;

  /// Questions asked several times for every provider, of a path already in
  /// the file system's representation, so that no string is made for them.
  /// Whether access(2) finds the path (links followed).
  bool fileExistsAtPath(const char* path) const;
  /// Whether the path names a regular file (links followed).
  bool isRegularFileAtPath(const char* path) const;
  /// Whether access(2) grants execution (real user and group).
  bool isExecutableFileAtPath(const char* path) const;
  /// Creates one directory (mode 0755 less the umask).
  bool createDirectoryAtPath(const TPString& path) const;
  /// None when the file cannot be examined.
  std::optional<TPFileAttributes> fileAttributesAtPath(const TPString& path, bool traverseLink) const;
  bool removeFileAtPath(const TPString& path) const;
  /// Renames from onto to in one step, replacing what is there, then flushes
  /// the directory that holds to.
  bool movePath(const TPString& from, const TPString& to) const;
  /// The names in a directory other than "." and "..", sorted by byte value;
  /// none when it cannot be opened or read to its end, and then error (when
  /// given) holds the system's error code.
  std::optional<std::vector<TPString>> directoryContentsAtPath(const TPString& path, int* error = nullptr) const;
  /// The same names, in the same order, each with the kind the listing gives
  /// (a search need not examine each name again to learn it).
  std::optional<std::vector<TPDirectoryEntry>> directoryEntriesAtPath(const TPString& path, int* error = nullptr) const;
  std::string fileSystemRepresentationWithPath(const TPString& path) const { return path.fileSystemRepresentation(); }
};
