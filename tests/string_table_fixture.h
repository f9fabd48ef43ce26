// SPDX-License-Identifier: MIT
// A fixture for code that fills the entry under construction: every test
// starts a run of its own (a string table holding only the empty string,
// every module at its start).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "legacy/run_start.h"
#include "storage/tr_string_table.h"

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startRun()); }
  void TearDown() override { releaseRun(); }

  /// The offset of text, inserted when new.
  static uint32_t str(const std::string& text) {
    uint32_t offset = 0;
    TRStringTableInsert(sTable, text.c_str(), &offset);
    return offset;
  }

  /// The string at offset.
  static std::string at(uint32_t offset) { return TRStringTablePtrFromOffset(sTable, offset); }

  /// Every string after the leading empty one, in the order of insertion.
  static std::vector<std::string> tableStrings() {
    void* base = nullptr;
    int32_t used = 0;
    TRGetStringTableInfo(sTable, &base, &used, nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> strings;
    const char* bytes = static_cast<const char*>(base);
    for (int32_t position = 1; position < used; position += static_cast<int32_t>(std::strlen(bytes + position)) + 1) {
      strings.emplace_back(bytes + position);
    }
    return strings;
  }

  /// The names of a type list.
  static std::vector<std::string> names(const uint32_t* list, int32_t count) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < count; ++i) result.push_back(at(list[i]));
    return result;
  }

  /// A menu-title list as (language, title) pairs.
  static std::vector<std::pair<std::string, std::string>> titles(const uint32_t* list, int32_t count) {
    std::vector<std::pair<std::string, std::string>> result;
    for (int32_t i = 0; i + 1 < count; i += 2) result.emplace_back(at(list[i]), at(list[i + 1]));
    return result;
  }

  /// A key-equivalent list as (language, code) pairs.
  static std::vector<std::pair<std::string, uint32_t>> keys(const uint32_t* list, int32_t count) {
    std::vector<std::pair<std::string, uint32_t>> result;
    for (int32_t i = 0; i + 1 < count; i += 2) result.emplace_back(at(list[i]), list[i + 1]);
    return result;
  }
};
