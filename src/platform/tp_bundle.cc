#include "platform/tp_bundle.h"

#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_property_list.h"
#include "platform/tp_text_file.h"

namespace {

// The file's property list when it reads and parses to a dictionary.
TPObjectRef dictionaryAtPath(const TPString& path) {
  std::optional<TPString> text = TPStringWithContentsOfFile(path);
  if (!text) return nullptr;
  try {
    TPObjectRef value = TPPropertyListFromString(*text);
    return value->isDictionary() ? value : nullptr;
  } catch (const TPException&) {
    return nullptr;  // a malformed Info.plist: try the next place
  }
}

}  // namespace

std::optional<TPBundle> TPBundle::bundleWithPath(const TPString& path) {
  std::optional<TPFileAttributes> attributes = TPFileManager::defaultManager().fileAttributesAtPath(path, true);
  if (!attributes || attributes->fileType != TPFileType::directory) return std::nullopt;
  return TPBundle(path);
}

TPObjectRef TPBundle::infoDictionary() const {
  if (info_) return info_;
  for (const char* place : {"Resources/Info.plist", "Info.plist"}) {
    info_ = dictionaryAtPath(path_.stringByAppendingPathComponent(place));
    if (info_) return info_;
  }
  info_ = TPObject::make(TPDictionary());
  return info_;
}
