// SPDX-License-Identifier: MIT
// Shared by the request-section tests: every test starts a run of its own, and a readable picture of an entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "legacy/run_start.h"
#include "platform/tp_autorelease_pool.h"
#include "storage/tr_string_table.h"

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startRun()); }
  void TearDown() override { releaseRun(); }

  // Converted type names live as long as this scope.
  TPAutoreleasePool pool;

  // Readers of the string table and the lists; public for helpers outside
  // the fixture.
 public:
  using Words = std::vector<uint32_t>;

  static std::string text(uint32_t offset) { return TRStringTablePtrFromOffset(sTable, offset); }

  /// The entry under construction as "field=value" words, fields left at 0
  /// omitted: "message=compose port=Mail send=[a,b] menu=[default:Open]".
  static std::string describe(const TRRMEntry& entry) {
    return describe(entry, Words(sendTypes, sendTypes + stcount), Words(returnTypes, returnTypes + rtcount),
                    Words(menuItems, menuItems + micount), Words(keyEquivalents, keyEquivalents + kecount));
  }

  /// An entry of the table, its lists read from the list area.
  static std::string describeStored(const TRRMEntry& entry) {
    return describe(entry, stored(entry.sendTypes), stored(entry.returnTypes), stored(entry.menuItems),
                    stored(entry.keyEquivalents));
  }

 private:
  static Words stored(uint16_t index) {
    Words words;
    for (int32_t i = index; index != 0 && i < islLength && indirectStrings[i] != 0; ++i) {
      words.push_back(indirectStrings[i]);
    }
    return words;
  }

  static std::string names(const Words& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i) out += ',';
      out += text(words[i]);
    }
    return out;
  }

  // Pairs of language and title (titles) or language and character (keys).
  static std::string pairs(const Words& words, bool titles) {
    std::string out;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
      if (i) out += ',';
      out += text(words[i]);
      out += ':';
      out += titles ? text(words[i + 1]) : std::string(1, static_cast<char>(words[i + 1]));
    }
    return out;
  }

  static std::string describe(const TRRMEntry& entry, const Words& send, const Words& returned, const Words& menu,
                              const Words& keys) {
    std::string out;
    auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
    auto field = [&](const char* name, uint32_t offset) {
      if (offset != 0) add(std::string(name) + "=" + text(offset));
    };
    field("message", entry.message);
    field("port", entry.port);
    field("path", entry.path);
    field("userData", entry.userData);
    field("host", entry.host);
    if (entry.flags != 0) {
      char flags[16];
      std::snprintf(flags, sizeof flags, "flags=0x%02x", entry.flags);
      add(flags);
    }
    if (entry.timeout != 0) add("timeout=" + std::to_string(entry.timeout));
    if (!send.empty()) add("send=[" + names(send) + "]");
    if (!returned.empty()) add("return=[" + names(returned) + "]");
    if (!menu.empty()) add("menu=[" + pairs(menu, true) + "]");
    if (!keys.empty()) add("keys=[" + pairs(keys, false) + "]");
    return out;
  }
};
