// SPDX-License-Identifier: MIT
// One provider as the search found it: its path, what the path names and,
// for a regular file, the file opened once for every reading of it (as a
// property list, as an object file, as request text).
#pragma once

#include <optional>

#include "platform/tp_file_manager.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"

enum class ProviderKind {
  directory,    // a bundle
  regularFile,  // a property list, an object file or request text
  other,        // missing, or neither of the two
};

struct ProviderFile {
  /// The path as the search found it; messages name the provider by it.
  TPString path;
  ProviderKind kind = ProviderKind::other;
  /// Open when kind is regularFile and the file could be opened.
  std::optional<TPRegularFile> file;
};

/// Examines path once (links followed) and opens it when it names a regular
/// file. Opening never blocks. listedType is what a directory listing said
/// the name is, when it said so: a directory is then taken as one, and a
/// regular file opened without examining its path first.
ProviderFile openProvider(const TPString& path, std::optional<TPFileType> listedType = std::nullopt);
