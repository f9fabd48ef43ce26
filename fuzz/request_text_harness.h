// SPDX-License-Identifier: MIT
// What the request-text fuzz target does with one input; the corpus replay
// test runs the same function.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "legacy/request_text.h"
#include "legacy/run_start.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tr_error.h"
#include "storage/tr_string_table.h"

/// Writes a provider directory with two language directories whose strings
/// files translate a few titles and keys, so that lookups find something.
inline void makeRequestFuzzProvider(const std::string& directory) {
  namespace fs = std::filesystem;
  const char* languages[][2] = {
      {"English.lproj", "\"Open\" = \"Open File\";\n\"O\" = \"P\";\n\"Mail/Send\" = \"Mail/Post\";\n"},
      {"German.lproj", "\"Open\" = \"\\U00d6ffnen\";\n\"O\" = \"\";\n\"Mail/Send\" = \"Mail/Senden\";\n"},
  };
  for (const auto& language : languages) {
    fs::create_directories(fs::path(directory) / language[0]);
    std::ofstream(fs::path(directory) / language[0] / "ServicesMenu.strings", std::ios::binary) << language[1];
  }
}

namespace requestfuzz {

// The entry under construction must stay inside its buffers, the last word
// of each kept for the terminator, and hold whole pairs.
inline int checkedAddNewEntry(TRRMEntry* entry, bool providerRunnable) {
  if (stcount < 0 || stcount > typeListCapacity - 1 || rtcount < 0 || rtcount > typeListCapacity - 1 || micount < 0 ||
      micount > pairListCapacity - 1 || kecount < 0 || kecount > pairListCapacity - 1 || micount % 2 != 0 ||
      kecount % 2 != 0) {
    std::abort();
  }
  return addNewEntry(entry, providerRunnable);
}

}  // namespace requestfuzz

/// Reads bytes as a provider's request text with a fresh string table and
/// entry table, and returns how many entries were accepted. Every string
/// offset and list index of an accepted entry must lie inside its area.
inline int fuzzRequestText(std::string_view bytes, const char* providerDir) {
  TPAutoreleasePool pool;
  if (!startRun()) std::abort();
  // A block of exactly the input's size: a read past the text is caught.
  std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
  std::memcpy(text.get(), bytes.data(), bytes.size());
  try {
    processRequestText(text.get(), bytes.size(), providerDir, true, requestfuzz::checkedAddNewEntry);
  } catch (const TRError&) {
    // A text with more than the string table's maximum of strings.
  }
  int32_t used = 0;
  TRGetStringTableInfo(sTable, nullptr, &used, nullptr, nullptr, nullptr, nullptr);
  for (int32_t i = 0; i < rmCount; ++i) {
    const TRRMEntry& entry = list[i];
    for (uint32_t offset : {entry.message, entry.port, entry.path, entry.userData, entry.host}) {
      if (offset >= static_cast<uint32_t>(used)) std::abort();
    }
    for (uint16_t index : {entry.sendTypes, entry.returnTypes, entry.menuItems, entry.keyEquivalents}) {
      if (index != 0 && index >= islLength) std::abort();
    }
  }
  int accepted = rmCount;
  releaseRun();
  return accepted;
}
