// SPDX-License-Identifier: MIT
#include "platform/tp_bundle.h"

#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_property_list.h"
#include "platform/tp_text_file.h"

namespace {

// The file's property list when it reads and parses to a dictionary. A
// file too large to read raises (TPFileTooLargeException): the provider is
// skipped with a message rather than read without its Info.plist.
TPObjectRef dictionaryAtPath(const TPString& path) {
  std::optional<TPText> text = TPTextWithContentsOfFile(path);
  if (!text) return std::nullopt;
  try {
    TPObject value = TPPropertyListFromString(std::move(*text));
    if (value.isDictionary()) return value;
    return std::nullopt;
  } catch (const TPException&) {
    return std::nullopt;  // a malformed Info.plist: try the next place
  }
}

}  // namespace

std::optional<TPBundle> TPBundle::bundleWithPath(const TPString& path) {
  std::optional<TPFileAttributes> attributes = TPFileManager::defaultManager().fileAttributesAtPath(path, true);
  if (!attributes || attributes->fileType != TPFileType::directory) return std::nullopt;
  return TPBundle(path);
}

TPObject TPBundle::infoDictionary() const {
  if (info_) return *info_;
  static const TPString places[] = {"Resources/Info.plist", "Info.plist"};
  TPObjectRef info;
  for (const TPString& place : places) {
    info = dictionaryAtPath(path_.stringByAppendingPathComponent(place));
    if (info) break;
  }
  if (!info) info = TPPropertyListFromString(TPString("{}"));  // an empty dictionary
  info_ = std::make_unique<const TPObject>(std::move(*info));
  return *info_;
}
