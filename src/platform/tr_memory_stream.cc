#include "platform/tr_memory_stream.h"

#include <climits>

struct TRMemoryStream {
  TPData data;  // keeps the mapping alive
  const char* bytes;
  std::size_t length;
};

TRMemoryStream* TRMapFile(const char* path, int mode) {
  if (path == nullptr || mode != TR_READONLY) return nullptr;
  std::optional<TPData> data = TPData::dataWithContentsOfMappedFile(TPString::stringWithCString(path));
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
