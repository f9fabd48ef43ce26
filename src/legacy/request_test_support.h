// Shared by the request-section tests: a fresh string table and fresh module
// statics for every test, and a readable picture of an entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/request_data.h"
#include "entries/indirect_lists.h"
#include "entries/service_entry.h"
#include "legacy/request_parser.h"
#include "menutext/lproj_strings.h"
#include "platform/tp_autorelease_pool.h"
#include "plist/pasteboard_types.h"
#include "storage/tr_stack.h"
#include "storage/tr_string_table.h"

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModules();
    sTable = TRCreateStringTable(stackHeap, 1024, 65536, 0);
    TRStringTableInsert(sTable, "", nullptr);
  }

  void TearDown() override {
    TRDestroyStringTable(sTable);
    sTable = nullptr;
    resetModules();
  }

  static void resetModules() {
    resetServiceEntries();
    resetIndirectLists();
    resetPasteboardTypes();
    resetMenuText();
    resetRequestParser();
  }

  // Converted type names live as long as this scope.
  TPAutoreleasePool pool;

  // Readers of the string table and the lists; public for helpers outside
  // the fixture.
 public:
  static std::string text(uint32_t offset) { return TRStringTablePtrFromOffset(sTable, offset); }

  static std::string names(const uint32_t* words, int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; ++i) out += (i ? "," : "") + text(words[i]);
    return out;
  }

  // Pairs of language and title (titles) or language and character (keys).
  static std::string pairs(const uint32_t* words, int32_t count, bool titles) {
    std::string out;
    for (int32_t i = 0; i + 1 < count; i += 2) {
      out += (i ? "," : "") + text(words[i]) + ":";
      out += titles ? text(words[i + 1]) : std::string(1, static_cast<char>(words[i + 1]));
    }
    return out;
  }

  /// The entry under construction as "field=value" words, fields left at 0
  /// omitted: "message=compose port=Mail send=[a,b] menu=[default:Open]".
  static std::string describe(const TRRMEntry& entry) {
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
    if (stcount != 0) add("send=[" + names(sendTypes, stcount) + "]");
    if (rtcount != 0) add("return=[" + names(returnTypes, rtcount) + "]");
    if (micount != 0) add("menu=[" + pairs(menuItems, micount, true) + "]");
    if (kecount != 0) add("keys=[" + pairs(keyEquivalents, kecount, false) + "]");
    return out;
  }
};
