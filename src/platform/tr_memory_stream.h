// SPDX-License-Identifier: MIT
// Read-only memory streams over a whole file or over part of one.
#pragma once

#include <cstddef>

#include "platform/tp_data.h"
#include "platform/tp_regular_file.h"

struct TRMemoryStream;

inline constexpr int TR_READONLY = 1;

/// A stream over all bytes of the file, read into memory; none when it
/// cannot be opened, is empty or is not a regular file. Only mode
/// TR_READONLY is supported. Raises TPFileTooLargeException for a file above
/// TPFileSizeLimit.
TRMemoryStream* TRMapFile(const char* path, int mode);
/// As TRMapFile, for a file already open.
TRMemoryStream* TRMapOpenFile(const TPRegularFile& file);
/// A stream over length bytes of data from offset; none when the range does
/// not lie within the data.
TRMemoryStream* TRMemoryStreamOverData(TPData data, std::size_t offset, std::size_t length);
/// The start and length of the stream's bytes; capacity receives the length.
void TRGetMemoryBuffer(const TRMemoryStream* stream, const char** data, int* length, int* capacity);
/// Releases the stream and its bytes.
void TRCloseMemory(TRMemoryStream* stream, int option);
