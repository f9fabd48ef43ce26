#include "platform/tr_object_sections.h"

#include "platform/tp_regular_file.h"
#include "platform/tr_object_file.h"

// The file is read into memory rather than mapped: a mapped file that someone
// else truncates would fault on the next read of a page past its new end.
// Only files that begin like an object file are read whole.
TRMemoryStream* TRGetStreamOnSection(const char* path, const char* segmentName, const char* sectionName) {
  if (path == nullptr || segmentName == nullptr || sectionName == nullptr) return nullptr;
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  if (!file) return nullptr;
  std::optional<TPData> data = TRReadObjectFile(*file);
  if (!data) return nullptr;
  return TRGetStreamOnSectionOfData(*data, segmentName, sectionName);
}

std::optional<TPData> TRReadObjectFile(const TPRegularFile& file) {
  std::optional<std::vector<uint8_t>> magic = file.readAt(0, 4);
  if (!magic || !TRHasObjectFileMagic({reinterpret_cast<const char*>(magic->data()), magic->size()})) {
    return std::nullopt;
  }
  return file.readAll();
}

TRMemoryStream* TRGetStreamOnSectionOfData(const TPData& data, const char* segmentName, const char* sectionName) {
  if (segmentName == nullptr || sectionName == nullptr) return nullptr;
  std::optional<TRFileRange> section = TRFindObjectFileSection(data.view(), segmentName, sectionName);
  if (!section) return nullptr;
  return TRMemoryStreamOverData(data, section->offset, section->length);
}
