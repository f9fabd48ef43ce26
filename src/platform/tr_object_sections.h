// SPDX-License-Identifier: MIT
// Streams over one section of an object file (Mach-O, universal, ELF).
#pragma once

#include <optional>

#include "platform/tp_regular_file.h"
#include "platform/tr_memory_stream.h"
#include "platform/tr_object_file.h"

/// A stream over the bytes of section sectionName of segment segmentName in
/// the object file at path; none when the file is no object file, lacks the
/// section, or the section has no bytes in the file. Raises
/// TPFileTooLargeException for a section above TPFileSizeLimit.
TRMemoryStream* TRGetStreamOnSection(const char* path, const char* segmentName, const char* sectionName);

/// As TRGetStreamOnSection, for a file already open.
TRMemoryStream* TRGetStreamOnSectionOfFile(const TPRegularFile& file, const char* segmentName, const char* sectionName);

/// Where the section lies in the open file, reading only the headers that
/// lead to it; none as for TRGetStreamOnSection.
std::optional<TRFileRange> TRFindSectionOfFile(const TPRegularFile& file, const char* segmentName,
                                               const char* sectionName);
