// SPDX-License-Identifier: MIT
// A cache file decoded into plain values: every string resolved, every list
// as its elements. For readers of the cache (the inspector, the tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cache/cache_format.h"

struct DecodedEntry {
  std::string message, port, path, userData, host, provider;
  std::vector<std::string> sendTypes, returnTypes;
  /// (language, title) pairs.
  std::vector<std::pair<std::string, std::string>> menuItems, encodedMenuItems;
  /// (language, character code) pairs.
  std::vector<std::pair<std::string, uint32_t>> keyEquivalents, encodedKeyEquivalents;
  int32_t timeout = 0;
  uint16_t flags = 0;
  bool isHead = false;
  int16_t next = 0;
  uint16_t head = 0;
};

struct DecodedHeader {
  uint32_t version = cacheFormatVersion;
  uint32_t entryCount = 0;
  /// 1-based entry numbers of the heads list.
  std::vector<uint32_t> heads;
};

struct DecodedCache {
  uint32_t version = cacheFormatVersion;
  std::vector<DecodedEntry> entries;
  /// 1-based entry numbers of the heads list.
  std::vector<uint32_t> heads;
};

// Each decodes a cache that checkCacheImage accepted; an empty file is one of
// the current version with no entries.

DecodedHeader decodeHeader(std::span<const uint8_t> file);

/// Entry n (0-based, below the header's entry count): one entry at a time
/// keeps a reader's memory to the size of one entry's lists.
DecodedEntry decodeEntry(std::span<const uint8_t> file, uint32_t n);

DecodedCache decodeCache(std::span<const uint8_t> file);
