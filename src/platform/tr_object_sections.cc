// SPDX-License-Identifier: MIT
#include "platform/tr_object_sections.h"

#include "platform/tp_format.h"

// The file is read rather than mapped: a mapped file that someone else
// truncates would fault on the next read of a page past its new end.
TRMemoryStream* TRGetStreamOnSection(const char* path, const char* segmentName, const char* sectionName) {
  if (path == nullptr || segmentName == nullptr || sectionName == nullptr) return nullptr;
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  if (!file) return nullptr;
  return TRGetStreamOnSectionOfFile(*file, segmentName, sectionName);
}

std::optional<TRFileRange> TRFindSectionOfFile(const TPRegularFile& file, const char* segmentName,
                                               const char* sectionName) {
  if (segmentName == nullptr || sectionName == nullptr) return std::nullopt;
  TRObjectBytes bytes(file);
  return TRFindObjectFileSection(bytes, segmentName, sectionName);
}

TRMemoryStream* TRGetStreamOnSectionOfFile(const TPRegularFile& file, const char* segmentName,
                                           const char* sectionName) {
  std::optional<TRFileRange> section = TRFindSectionOfFile(file, segmentName, sectionName);
  if (!section) return nullptr;
  if (section->length > TPFileSizeLimit) {
    TPRaiseFileTooLarge(TPStringWithFormat("the section %s of %@", sectionName, file.path()));
  }
  std::optional<std::vector<uint8_t>> bytes = file.readAt(section->offset, section->length);
  // Fewer bytes: the file was shortened since it was opened.
  if (!bytes || bytes->size() != section->length) return nullptr;
  std::size_t length = bytes->size();
  return TRMemoryStreamOverData(TPData(std::move(*bytes)), 0, length);
}
