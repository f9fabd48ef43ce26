// A cache file decoded into plain values: every string resolved, every list
// as its elements. For readers of the cache (the inspector, the tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

struct DecodedCache {
  uint32_t version = 0;
  std::vector<DecodedEntry> entries;
  /// 1-based entry numbers of the heads list.
  std::vector<uint32_t> heads;
};

/// Decodes a cache that checkCacheImage accepted (an empty file gives no
/// entries).
DecodedCache decodeCache(std::span<const uint8_t> file);
