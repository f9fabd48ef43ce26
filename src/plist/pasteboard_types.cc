// SPDX-License-Identifier: MIT
#include "plist/pasteboard_types.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_string.h"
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
// same extension.
void addTypedPartner(uint32_t* list, int32_t& count, const char* name, const char* prefix, const char* partnerPrefix) {
  std::size_t prefixLength = std::strlen(prefix);
  if (std::strncmp(name, prefix, prefixLength) != 0 || std::strlen(name) <= prefixLength) return;
  std::string partner = std::string(partnerPrefix) + ":" + (name + prefixLength + 1);
  addType(list, count, partner.c_str());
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
  addType(list, count, name);
  for (const TypePartners* pair = expands; pair->first; ++pair) {
    if (std::strcmp(name, pair->first) == 0) {
      addType(list, count, pair->second);
      return;
    }
    if (std::strcmp(name, pair->second) == 0) {
      addType(list, count, pair->first);
      return;
    }
  }
  // The two prefixes differ in their second character: at most one applies.
  addTypedPartner(list, count, name, typedFilenamePrefix, typedFilenamesPrefix);
  addTypedPartner(list, count, name, typedFilenamesPrefix, typedFilenamePrefix);
}

void addType(uint32_t* list, int32_t& count, const char* name) {
  uint32_t offset = 0;
  TRStringTableInsert(sTable, name, &offset);
  if (offset == 0 || offset == TRNoStringOffset) return;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == offset) return;
  }
  // The word behind the last name holds the list's terminator: a name that
  // would take it is left out (the string stays in the table).
  if (count >= typeListMaxNames) return;
  list[count++] = offset;
}

void resetPasteboardTypes() { stemBytes.clear(); }
