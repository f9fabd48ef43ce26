// SPDX-License-Identifier: MIT
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cache/cache_decoder.h"
#include "cache/cache_format.h"
#include "inspect/inspector.h"

namespace {

using Json = nlohmann::ordered_json;

std::string latin1ToUtf8(const std::string& bytes) { return jsonTextOfCacheBytes(bytes); }

const char* kindName(uint16_t flags) {
  if (flags & flagSpellChecker) return "spell checker";
  if (flags & flagFilter) return "filter";
  if (flags & flagPrintFilter) return "print filter";
  return "message";
}

Json flagNames(uint16_t flags) {
  Json names = Json::array();
  // One bit, two meanings: for a print filter it says device dependent.
  if (flags & flagNoActivate) names.push_back(flags & flagPrintFilter ? "deviceDependent" : "noActivate");
  if (flags & flagNoDeactivate) names.push_back("noDeactivate");
  if (flags & flagFilter) names.push_back("filter");
  if (flags & flagSpellChecker) names.push_back("spellChecker");
  if (flags & flagPrintFilter) names.push_back("printFilter");
  if (flags & flagFromPropertyList) names.push_back("fromPropertyList");
  return names;
}

Json strings(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const std::string& s : list) array.push_back(latin1ToUtf8(s));
  return array;
}

Json titles(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Json array = Json::array();
  for (const auto& [language, title] : pairs) {
    array.push_back({{"language", latin1ToUtf8(language)}, {"title", latin1ToUtf8(title)}});
  }
  return array;
}

Json keys(const std::vector<std::pair<std::string, uint32_t>>& pairs) {
  Json array = Json::array();
  for (const auto& [language, code] : pairs) array.push_back({{"language", latin1ToUtf8(language)}, {"key", code}});
  return array;
}

// The value as dump(2) writes it, its inner lines indented by depth more, as
// it stands nested in the document (JSON strings hold no raw newline).
std::string nestedDump(const Json& value, std::size_t depth) {
  std::string text = value.dump(2), nested;
  nested.reserve(text.size());
  for (char c : text) {
    nested += c;
    if (c == '\n') nested.append(depth, ' ');
  }
  return nested;
}

}  // namespace

// Cache strings are bytes in the default C string encoding, ISO-8859-1:
// each byte becomes the character of the same value, so a reader gets the
// exact bytes back by encoding the JSON string as ISO-8859-1.
std::string jsonTextOfCacheBytes(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      utf8 += static_cast<char>(b);
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

void writeCacheAsJson(std::span<const uint8_t> file, std::FILE* out) {
  DecodedHeader header = decodeHeader(file);
  Json head = {{"version", header.version}, {"entryCount", header.entryCount}, {"headCount", header.heads.size()}};
  std::fprintf(out, "{\n  \"header\": %s,\n  \"heads\": %s,\n  \"entries\": %s", nestedDump(head, 2).c_str(),
               nestedDump(Json(header.heads), 2).c_str(), header.entryCount == 0 ? "[]" : "[\n");
  // Entry by entry: entries that share long lists would make the whole
  // document many times the size of the file.
  for (uint32_t n = 0; n < header.entryCount; ++n) {
    const DecodedEntry e = decodeEntry(file, n);
    Json entry = {
        {"number", n + 1},
        {"kind", kindName(e.flags)},
        {"message", latin1ToUtf8(e.message)},
        {"port", latin1ToUtf8(e.port)},
        {"path", latin1ToUtf8(e.path)},
        {"userData", latin1ToUtf8(e.userData)},
        {"host", latin1ToUtf8(e.host)},
        {"provider", latin1ToUtf8(e.provider)},
        {e.flags & flagSpellChecker ? "languages" : "sendTypes", strings(e.sendTypes)},
        {"returnTypes", strings(e.returnTypes)},
        {"menuItems", titles(e.menuItems)},
        {"keyEquivalents", keys(e.keyEquivalents)},
        {"encodedMenuItems", titles(e.encodedMenuItems)},
        {"encodedKeyEquivalents", keys(e.encodedKeyEquivalents)},
        {"timeout", e.timeout},
        {"flags", flagNames(e.flags)},
        {"isHead", e.isHead},
        {"next", e.next},
        {"head", e.head},
    };
    std::fprintf(out, "%s    %s", n == 0 ? "" : ",\n", nestedDump(entry, 4).c_str());
  }
  std::fputs(header.entryCount == 0 ? "\n}\n" : "\n  ]\n}\n", out);
}
