// Streams over one section of an object file (Mach-O, universal, ELF).
#pragma once

#include <optional>

#include "platform/tp_data.h"
#include "platform/tp_regular_file.h"
#include "platform/tr_memory_stream.h"

/// A stream over the bytes of section sectionName of segment segmentName in
/// the object file at path; none when the file is no object file, lacks the
/// section, or the section has no bytes in the file.
TRMemoryStream* TRGetStreamOnSection(const char* path, const char* segmentName, const char* sectionName);

/// The bytes of an open file when it begins like an object file; none
/// otherwise (only such files are read whole). With
/// TRGetStreamOnSectionOfData, one read serves every section looked for.
std::optional<TPData> TRReadObjectFile(const TPRegularFile& file);

/// A stream over the bytes of a section of the object file in data (which
/// it shares); none as for TRGetStreamOnSection.
TRMemoryStream* TRGetStreamOnSectionOfData(const TPData& data, const char* segmentName, const char* sectionName);
