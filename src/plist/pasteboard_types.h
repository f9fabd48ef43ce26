// SPDX-License-Identifier: MIT
// Pasteboard type names: old names converted to current ones, and the type
// lists of the entry under construction, where a type with two current
// names is stored under both.
#pragma once

#include <cstdint>

/// Old file-name prefixes, each followed in a typed name by one character
/// and an extension, and their typed counterparts.
inline constexpr const char filenamePrefix[] = "TRFilenamePboardType";
inline constexpr const char filenamesPrefix[] = "TPFilenamesPboardType";
inline constexpr const char fileContentsPrefix[] = "TRFileContentsPboardType";
inline constexpr const char typedFilenamePrefix[] = "TRTypedFilenamePboardType";
inline constexpr const char typedFilenamesPrefix[] = "TPTypedFilenamesPboardType";
inline constexpr const char typedFileContentsPrefix[] = "TRTypedFileContentsPboardType";

/// Two names of one type; the table ends with a pair of nulls.
struct TypePartners {
  const char* first;
  const char* second;
};
extern const TypePartners expands[];

/// The current name of a type name as a provider writes it, or name itself
/// when no rule applies. A name made for the provider (a typed file name)
/// is kept alive by the innermost autorelease scope; a name from the table
/// of old names lives for the run.
const char* convertType(const char* name);

/// Adds name to the type list and, when it has one, its partner name.
void addTypeAndExpand(uint32_t* list, int32_t& count, const char* name);

/// Adds a type name as a provider wrote it: converted (convertType) and
/// expanded (addTypeAndExpand), with the same lists and strings as a result.
/// A name seen before in the run is neither converted nor looked up again.
void addWrittenType(uint32_t* list, int32_t& count, const char* written);

/// Inserts name into sTable and appends its offset to the type list unless
/// it is empty, already there, or the list holds typeListMaxNames names.
void addType(uint32_t* list, int32_t& count, const char* name);

/// Forgets the conversion table, so that the next conversion builds it anew,
/// and the names addWrittenType remembered.
void resetPasteboardTypes();
