// Streams over one section of an object file (Mach-O, universal, ELF).
#pragma once

#include "platform/tr_memory_stream.h"

/// A stream over the bytes of section sectionName of segment segmentName in
/// the object file at path; none when the file is no object file, lacks the
/// section, or the section has no bytes in the file.
TRMemoryStream* TRGetStreamOnSection(const char* path, const char* segmentName, const char* sectionName);
