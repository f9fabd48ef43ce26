// SPDX-License-Identifier: MIT
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cache/offercache.h"
#include "inspect/inspector.h"

namespace {

using Json = nlohmann::ordered_json;

// Each mode's library call is made twice through ask: first with no buffer and capacity 0 to learn
// how many entries match, then with a vector of that size, which is cut to the count the second
// call returns.
std::vector<std::size_t> answer(const offercache* cache, const CacheQuery& query) {
  // The pointers point into query's own strings, so they stay valid for as long as query does,
  // which covers both calls.
  std::vector<const char*> send, returns;
  for (const std::string& type : query.sendTypes) send.push_back(type.c_str());
  for (const std::string& type : query.returnTypes) returns.push_back(type.c_str());
  // Asked once to count and once to fill: the library never allocates.
  auto ask = [&](std::size_t* found, std::size_t capacity) -> std::size_t {
    switch (query.mode) {
      case CacheQuery::Mode::services:
        return offercache_services(cache, send.data(), send.size(), returns.data(), returns.size(), found, capacity);
      case CacheQuery::Mode::filters:
        // An empty "to" goes to the library as null rather than as an empty string.
        return offercache_filters(cache, query.from.c_str(), query.to.empty() ? nullptr : query.to.c_str(), found,
                                  capacity);
      case CacheQuery::Mode::spellCheckers:
        return offercache_spell_checkers(cache, query.language.c_str(), found, capacity);
    }
    // Reached only for a mode value outside the three cases; such a query finds nothing.
    return 0;
  };
  std::vector<std::size_t> found(ask(nullptr, 0));
  found.resize(ask(found.data(), found.size()));
  return found;
}

// The same words the JSON dump of the whole cache uses for its kinds, so the two outputs name a
// service alike.
const char* kindName(offercache_kind kind) {
  switch (kind) {
    case OFFERCACHE_FILTER:
      return "filter";
    case OFFERCACHE_PRINT_FILTER:
      return "print filter";
    case OFFERCACHE_SPELL_CHECKER:
      return "spell checker";
    case OFFERCACHE_MESSAGE:
      // Falls through to the return below, which also covers any value outside the enum.
      break;
  }
  return "message";
}

}  // namespace

// For every index the query finds, the entry, its title and its key are read with the preferred
// languages. JSON mode collects one object per service and prints the array at the end; text mode
// prints a line per service at once. The result is always 0.
int answerCacheQuery(const offercache* cache, const CacheQuery& query, bool json) {
  std::vector<const char*> languages;
  for (const std::string& language : query.languages) languages.push_back(language.c_str());
  Json services = Json::array();
  for (std::size_t index : answer(cache, query)) {
    offercache_entry entry{};
    offercache_get_entry(cache, index, &entry);
    // The first call, with no buffer, gives the title's length; the string is made that long and
    // the second call writes into it, with one more byte for the NUL.
    std::string title(offercache_title(cache, index, languages.data(), languages.size(), nullptr, 0), '\0');
    offercache_title(cache, index, languages.data(), languages.size(), title.data(), title.size() + 1);
    char key[5];
    uint32_t code = offercache_key(cache, index, languages.data(), languages.size(), key);
    if (json) {
      // Numbered from 1, like "number" in the full dump. Port and message are cache bytes, so they
      // go through the same byte-to-character mapping.
      services.push_back({{"number", index + 1},
                          {"kind", kindName(entry.kind)},
                          {"title", title},
                          {"key", key},
                          {"keyCode", code},
                          {"port", jsonTextOfCacheBytes(entry.port)},
                          {"message", jsonTextOfCacheBytes(entry.message)}});
    } else {
      // Text mode prints port and message bytes unconverted, tab-separated after title and key.
      std::printf("%s\t%s\t%s\t%s\n", title.c_str(), key, entry.port, entry.message);
    }
  }
  // Printed once, after every service is in, with two-space indentation.
  if (json) std::fputs((services.dump(2) + "\n").c_str(), stdout);
  return 0;
}
