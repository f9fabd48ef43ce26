// SPDX-License-Identifier: MIT
#include "platform/tr_memory_stream.h"

#include <climits>

#include "platform/tp_regular_file.h"

struct TRMemoryStream {
  TPData data;  // keeps the bytes alive
  const char* bytes;
  std::size_t length;
};

TRMemoryStream* TRMapFile(const char* path, int mode) {
  if (path == nullptr || mode != TR_READONLY) return nullptr;
  // Read, not mapped: a provider that someone truncates while the run reads
  // it would fault on a mapped page past its new end and end the run.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  return file ? TRMapOpenFile(*file) : nullptr;
}

TRMemoryStream* TRMapOpenFile(const TPRegularFile& file) {
  std::optional<TPData> data = file.readAll();
  if (!data || data->length() == 0) return nullptr;
  std::size_t length = data->length();
  return TRMemoryStreamOverData(std::move(*data), 0, length);
}

TRMemoryStream* TRMemoryStreamOverData(TPData data, std::size_t offset, std::size_t length) {
  // Lengths are reported as int.
  if (offset > data.length() || length > data.length() - offset || length > INT_MAX) return nullptr;
  const char* bytes = reinterpret_cast<const char*>(data.bytes()) + offset;
  return new TRMemoryStream{std::move(data), bytes, length};
}

void TRGetMemoryBuffer(const TRMemoryStream* stream, const char** data, int* length, int* capacity) {
  if (data) *data = stream ? stream->bytes : nullptr;
  if (length) *length = stream ? static_cast<int>(stream->length) : 0;
  if (capacity) *capacity = stream ? static_cast<int>(stream->length) : 0;
}

void TRCloseMemory(TRMemoryStream* stream, int /*option*/) { delete stream; }
