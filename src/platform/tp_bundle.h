// SPDX-License-Identifier: MIT
// TPBundle: a bundle directory and its information property list.
#pragma once

#include <memory>
#include <optional>

#include "platform/tp_object.h"
#include "platform/tp_string.h"

class TPBundle {
 public:
  /// The bundle at path; none when path is not a directory.
  static std::optional<TPBundle> bundleWithPath(const TPString& path);
  /// The bundle at path, which the caller has found to be a directory.
  static TPBundle bundleAtDirectory(TPString path) { return TPBundle(std::move(path)); }

  const TPString& bundlePath() const { return path_; }
  /// The first of Resources/Info.plist and Info.plist that parses to a
  /// dictionary; else an empty dictionary. Read once per bundle object.
  /// Raises TPFileTooLargeException for one above TPFileSizeLimit.
  TPObject infoDictionary() const;

 private:
  explicit TPBundle(TPString path) : path_(std::move(path)) {}
  TPString path_;
  mutable std::unique_ptr<const TPObject> info_;  // once read
};
