// SPDX-License-Identifier: MIT
#include "plist/pasteboard_types.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_string.h"
#include "platform/tp_view_hash.h"
#include "storage/tr_string_table.h"

const TypePartners expands[] = {
    {"TPStringPboardType", "Tarn plain ascii pasteboard type"},
    {"Tarn filename pasteboard type", "TPFilenamesPboardType"},
    {"TPColor pasteboard type", "TRColor pasteboard type"},
    {nullptr, nullptr},
};

namespace {

// Old-name stems and their current names, in the order the table is built.
constexpr TypePartners stemRows[] = {
    {"StringPboard", "TPStringPboardType"},
    {"FilenamesPboard", "TPFilenamesPboardType"},
    {"AsciiPboard", "Tarn plain ascii pasteboard type"},
    {"PostScriptPboard", "Tarn Encapsulated PostScript v1.2 pasteboard type"},
    {"TIFFPboard", "Tarn TIFF v4.0 pasteboard type"},
    {"RTFPboard", "Tarn Rich Text Format v1.0 pasteboard type"},
    {"FilenamePboard", "Tarn filename pasteboard type"},
    {"FileContentsPboard", "TRFileContentsPboardType"},
    {"TabularTextPboard", "Tarn tabular text pasteboard type"},
    {"FontPboard", "Tarn font pasteboard type"},
    {"RulerPboard", "Tarn ruler pasteboard type"},
    {"FindPboard", "Tarn obsolete pasteboard type"},
    {"DataLinkPboard", "Tarn datalink pasteboard type"},
    {"ColorPboard", "TPColor pasteboard type"},
};

// The table's rows as C strings, one per stem in the order of its first row
// (a later row of the same stem gives its current name): every type name of
// every service is searched for each stem, which is done on the bytes,
// without a string object per name. Names are in the default C string
// encoding, one byte per character, so the positions are the same. Built on
// the first conversion that needs it; lives for the run.
struct StemRow {
  std::string stem;
  std::string current;
};
std::vector<StemRow> stemBytes;

const std::vector<StemRow>& conversionTable() {
  if (stemBytes.empty()) {
    for (const TypePartners& row : stemRows) {
      auto same =
          std::find_if(stemBytes.begin(), stemBytes.end(), [&](const StemRow& r) { return r.stem == row.first; });
      if (same != stemBytes.end()) {
        same->current = row.second;
      } else {
        stemBytes.push_back({row.first, row.second});
      }
    }
  }
  return stemBytes;
}

// The typed name for a name that starts with oldPrefix and has more behind
// it; the one character right behind the prefix is the separator, whatever
// it is, and is replaced by a colon.
const char* typedName(std::string_view name, std::size_t oldPrefixLength, const char* typedPrefix) {
  std::string_view extension = name.substr(oldPrefixLength + 1);
  return TPAutoreleasePool::autorelease(std::string(typedPrefix) + ":" + std::string(extension));
}

// The partner of a typed file-name: the other typed prefix, a colon and the
// same extension; none when name does not start with prefix and go on.
std::optional<std::string> typedPartner(const char* name, const char* prefix, const char* partnerPrefix) {
  std::size_t prefixLength = std::strlen(prefix);
  if (std::strncmp(name, prefix, prefixLength) != 0 || std::strlen(name) <= prefixLength) return std::nullopt;
  return std::string(partnerPrefix) + ":" + (name + prefixLength + 1);
}

// The other name of a type that has two.
std::optional<std::string> partnerOf(const char* name) {
  for (const TypePartners* pair = expands; pair->first; ++pair) {
    if (std::strcmp(name, pair->first) == 0) return pair->second;
    if (std::strcmp(name, pair->second) == 0) return pair->first;
  }
  // The two prefixes differ in their second character: at most one applies.
  if (std::optional<std::string> partner = typedPartner(name, typedFilenamePrefix, typedFilenamesPrefix)) {
    return partner;
  }
  return typedPartner(name, typedFilenamesPrefix, typedFilenamePrefix);
}

uint32_t insertType(const char* name) {
  uint32_t offset = 0;
  TRStringTableInsert(sTable, name, &offset);
  return offset;
}

// Appends the name at offset unless it is empty, already listed, or the list
// is full.
void appendType(uint32_t* list, int32_t& count, uint32_t offset) {
  if (offset == 0 || offset == TRNoStringOffset) return;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == offset) return;
  }
  // The word behind the last name holds the list's terminator: a name that
  // would take it is left out (the string stays in the table).
  if (count >= typeListMaxNames) return;
  list[count++] = offset;
}

// What a written name adds to a type list: the offsets of its current name
// and of that name's partner. The same few names recur in service after
// service, so each is converted and inserted once per run and remembered
// here; the table's strings live as long. Only so many names are kept: a
// provider that writes endless variants of one old name gains nothing from
// them, and must not make the table grow with its size.
struct AddedTypes {
  uint32_t current;
  uint32_t partner;  // TRNoStringOffset: none
};
TPViewKeyedMap<char, AddedTypes> addedByWrittenName;
constexpr std::size_t keptWrittenNames = 4096;
constexpr std::size_t keptNameLength = 256;

AddedTypes typesToAdd(const char* current) {
  AddedTypes added{insertType(current), TRNoStringOffset};
  if (std::optional<std::string> partner = partnerOf(current)) added.partner = insertType(partner->c_str());
  return added;
}

}  // namespace

const char* convertType(const char* name) {
  if (!name) return name;
  std::string_view type(name);
  struct FileNameRule {
    const char* oldPrefix;
    const char* typedPrefix;
  };
  static constexpr FileNameRule fileNameRules[] = {
      {filenamePrefix, typedFilenamePrefix},
      {filenamesPrefix, typedFilenamesPrefix},
      {fileContentsPrefix, typedFileContentsPrefix},
  };
  for (const FileNameRule& rule : fileNameRules) {
    std::string_view prefix(rule.oldPrefix);
    if (!prefix.empty() && type.starts_with(prefix) && type.size() > prefix.size()) {
      return typedName(type, prefix.size(), rule.typedPrefix);
    }
  }
  // Old names put two characters (a maker's prefix) in front of the stem.
  for (const StemRow& row : conversionTable()) {
    // The first occurrence must be the one at 2: the cheap look at 2 comes
    // first, the search for an earlier one only when it succeeds.
    if (type.size() < 2 + row.stem.size() || type.compare(2, row.stem.size(), row.stem) != 0) continue;
    // The table lives for the run: its name outlasts any scope.
    if (type.find(row.stem) == 2) return row.current.c_str();
  }
  return name;
}

void addTypeAndExpand(uint32_t* list, int32_t& count, const char* name) {
  if (!name) return;
  AddedTypes added = typesToAdd(name);
  appendType(list, count, added.current);
  appendType(list, count, added.partner);
}

void addWrittenType(uint32_t* list, int32_t& count, const char* written) {
  if (!written) return;
  std::string_view key(written);
  auto known = addedByWrittenName.find(key);
  AddedTypes added{};
  if (known != addedByWrittenName.end()) {
    added = known->second;
  } else {
    TPAutoreleasePool pool;  // a typed name made by the conversion goes with it
    added = typesToAdd(convertType(written));
    if (addedByWrittenName.size() < keptWrittenNames && key.size() <= keptNameLength) {
      addedByWrittenName.emplace(key, added);
    }
  }
  appendType(list, count, added.current);
  appendType(list, count, added.partner);
}

void addType(uint32_t* list, int32_t& count, const char* name) { appendType(list, count, insertType(name)); }

void resetPasteboardTypes() {
  stemBytes.clear();
  addedByWrittenName.clear();
}
