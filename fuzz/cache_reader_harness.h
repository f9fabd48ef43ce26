// SPDX-License-Identifier: MIT
// What the cache reader's fuzz target does with one input: open it through
// liboffercache as a file (offercache_open_status) and, when it opens, ask every query and check
// each answer against the entries themselves. Shared with the corpus replay
// test, so the seeds run in every build.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cache/offercache.h"

namespace cache_fuzz {

// Aborts, so the fuzzer records the input as a crash. It stays in force in builds that compile
// assert out.
inline void require(bool condition) {
  if (!condition) std::abort();
}

// Rejects lead bytes C0, C1 and F5 and above, overlong forms, surrogates, and code points above
// 10FFFF. For example, E0 80 80 decodes to 0, which is below the 0x800 minimum for three bytes, so
// it is refused.
inline bool validUtf8(const char* text, std::size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < length;) {
    unsigned char lead = p[i];
    std::size_t n = lead < 0x80                      ? 1
                    : (lead >= 0xC2 && lead <= 0xDF) ? 2
                    : (lead >= 0xE0 && lead <= 0xEF) ? 3
                    : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                     : 0;
    if (n == 0 || i + n > length) return false;
    // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (p[i + k] & 0x3F);
    }
    static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < minimum[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Asks for index 0, 1, 2 and so on until the reader returns null, which is taken as the end of the
// list.
inline std::vector<std::string> listOf(const offercache* cache, std::size_t index, bool send) {
  std::vector<std::string> names;
  for (std::size_t i = 0;; ++i) {
    const char* name = send ? offercache_send_type(cache, index, i) : offercache_return_type(cache, index, i);
    if (name == nullptr) return names;
    names.emplace_back(name);
  }
}

inline bool holds(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Every answer in cache order, each entry of it right for the question, and
// no entry left out.
template <typename Query, typename Wanted>
void checkQuery(const offercache* cache, Query query, Wanted wanted) {
  // Checks every answer of one query against the oracle wanted. It asks twice: first with no
  // buffer to learn the count, then with exactly that capacity.
  std::size_t count = offercache_entry_count(cache);
  // One more slot than the count, filled with SIZE_MAX. That slot must survive, which shows the
  // query writes nothing past the capacity it was given.
  std::vector<std::size_t> found(query(nullptr, 0) + 1, SIZE_MAX);
  require(query(found.data(), found.size() - 1) == found.size() - 1);
  require(found.back() == SIZE_MAX);
  std::size_t next = 0;
  for (std::size_t n = 0; n < count; ++n) {
    if (!wanted(n)) continue;
    // Each wanted entry, in cache order, must be the next index found. An extra index or a
    // misordered one fails here or at the final count.
    require(next < found.size() - 1 && found[next] == n);
    ++next;
  }
  require(next == found.size() - 1);
}

// Reads every entry and its type lists. It gathers at most 8 type names to query with; the first
// is "none", which can match nothing.
inline void askEverything(const offercache* cache) {
  std::size_t count = offercache_entry_count(cache);
  std::vector<offercache_entry> entries(count);
  std::vector<std::vector<std::string>> sends(count), returns(count);
  std::vector<const char*> names = {"none"};
  for (std::size_t n = 0; n < count; ++n) {
    require(offercache_get_entry(cache, n, &entries[n]) == 0);
    const offercache_entry& e = entries[n];
    // strlen on each string field lets a sanitizer catch a string that runs past the mapping.
    for (const char* text : {e.message, e.port, e.path, e.user_data, e.host, e.provider}) (void)std::strlen(text);
    sends[n] = listOf(cache, n, true);
    returns[n] = listOf(cache, n, false);
    require(sends[n].size() == e.send_type_count && returns[n].size() == e.return_type_count);
    if (!sends[n].empty() && names.size() < 8) names.push_back(offercache_send_type(cache, n, 0));
    if (!returns[n].empty() && names.size() < 8) names.push_back(offercache_return_type(cache, n, 0));
    const char* languages[] = {"French", "english", "default"};
    for (std::size_t languageCount : {std::size_t{0}, std::size_t{3}}) {
      // A null buffer gives the full length. The buffer of length + 1 filled with '#' must then
      // come back terminated exactly at length.
      std::size_t length = offercache_title(cache, n, languages, languageCount, nullptr, 0);
      std::string title(length + 1, '#');
      require(offercache_title(cache, n, languages, languageCount, title.data(), title.size()) == length);
      require(title[length] == '\0' && std::strlen(title.c_str()) == length && validUtf8(title.data(), length));
      // Four bytes force a truncation. What is kept must still be valid UTF-8, so a character is
      // never cut in half.
      char small[4];
      offercache_title(cache, n, languages, languageCount, small, sizeof small);
      require(validUtf8(small, std::strlen(small)));
      char key[5];
      uint32_t code = offercache_key(cache, n, languages, languageCount, key);
      require(code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
      // A code of 0 means no key and an empty string. Any other code must be written as valid,
      // non-empty UTF-8.
      require(code == 0 ? key[0] == '\0' : validUtf8(key, std::strlen(key)) && std::strlen(key) > 0);
    }
  }
  // An index equal to the count must be refused with -1. emplace_back only supplies a slot for the
  // call to write into.
  require(offercache_get_entry(cache, count, &entries.emplace_back()) == -1);
  for (std::size_t a = 0; a < names.size(); ++a) {
    std::size_t b = (a + 1) % names.size();
    const char* send[] = {names[a], names[b]};
    const char* back[] = {names[b]};
    // An empty list meets any request. A non-empty list must hold one of the wanted names, so with
    // a count of 0 only entries with no send types qualify.
    auto meets = [](const std::vector<std::string>& list, const char* const* wanted, std::size_t wantedCount) {
      if (list.empty()) return true;
      for (std::size_t i = 0; i < wantedCount; ++i) {
        if (holds(list, wanted[i])) return true;
      }
      return false;
    };
    for (std::size_t sendCount : {std::size_t{0}, std::size_t{2}}) {
      checkQuery(
          cache,
          [&](std::size_t* found, std::size_t capacity) {
            return offercache_services(cache, send, sendCount, back, 1, found, capacity);
          },
          [&](std::size_t n) {
            return entries[n].kind == OFFERCACHE_MESSAGE && meets(sends[n], send, sendCount) &&
                   meets(returns[n], back, 1);
          });
    }
    checkQuery(
        cache,
        [&](std::size_t* found, std::size_t capacity) {
          // Odd values of a also require names[b] as the return type. Even values leave the return
          // type open.
          return offercache_filters(cache, names[a], a % 2 ? names[b] : nullptr, found, capacity);
        },
        [&](std::size_t n) {
          return entries[n].kind == OFFERCACHE_FILTER && holds(sends[n], names[a]) &&
                 (a % 2 == 0 || holds(returns[n], names[b]));
        });
    checkQuery(
        cache,
        [&](std::size_t* found, std::size_t capacity) {
          return offercache_spell_checkers(cache, names[a], found, capacity);
        },
        [&](std::size_t n) { return entries[n].kind == OFFERCACHE_SPELL_CHECKER && holds(sends[n], names[a]); });
  }
  checkQuery(
      cache, [&](std::size_t* found, std::size_t capacity) { return offercache_print_filters(cache, found, capacity); },
      [&](std::size_t n) { return entries[n].kind == OFFERCACHE_PRINT_FILTER; });
  (void)offercache_is_stale(cache);
}

}  // namespace cache_fuzz

/// Opens bytes as a cache file; returns whether they opened. A refusal
/// must come with a message.
inline bool fuzzCacheReader(std::string_view bytes) {
  // Writes the bytes to an anonymous memory file. Opening it through /proc/self/fd gives
  // offercache_open_status a real path to open.
  int fd = ::memfd_create("offercache-fuzz", MFD_CLOEXEC);
  cache_fuzz::require(fd >= 0);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    cache_fuzz::require(written > 0);
    done += static_cast<std::size_t>(written);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  char message[512];
  offercache* cache = nullptr;
  offercache_status status = offercache_open_status(path.c_str(), &cache, message, sizeof message);
  ::close(fd);
  // Bytes that do not open are no cache: never "no cache" or a system error.
  cache_fuzz::require((status == OFFERCACHE_OK) == (cache != nullptr));
  if (cache == nullptr) {
    cache_fuzz::require(status == OFFERCACHE_INVALID);
    // A refusal's message must begin with the path that was opened.
    cache_fuzz::require(std::strncmp(message, path.c_str(), path.size()) == 0);
    return false;
  }
  cache_fuzz::askEverything(cache);
  offercache_close(cache);
  return true;
}
