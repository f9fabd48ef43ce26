// SPDX-License-Identifier: MIT
// Menu titles and key equivalents as UTF-8, from the plain and encoded pair
// lists.
//
// The run appends every pair to the encoded list, and the same pair (the
// same two words) to the plain list when the text fits ISO-8859-1; a text
// that does not fit is stored in the encoded list only, in the 7-bit escaped
// form (backslash as "\\", every other non-ASCII UTF-16 unit as "\uXXXX").
// So a pair found in both lists is plain text and a pair only in the encoded
// list is escaped. Plain text holds the provider's characters up to U+00FF
// as bytes: a provider decoded from UTF-16 or marked UTF-8 gives ISO-8859-1
// bytes, an unmarked UTF-8 file gives its own UTF-8 bytes unchanged. Plain
// bytes that form valid UTF-8 are therefore taken as UTF-8, others as
// ISO-8859-1.
#include <cstring>

#include "cache/offercache_handle.h"

using namespace offercache_internal;

namespace {

constexpr uint32_t replacement = 0xFFFD;

// snprintf-like output: counts every byte, stores whole characters only.
class Utf8Writer {
 public:
  Utf8Writer(char* buffer, std::size_t size) : buffer_(buffer), size_(buffer ? size : 0) {}

  void put(uint32_t code) {
    char bytes[4];
    std::size_t n = encode(code, bytes);
    if (!full_ && length_ + n < size_) {
      std::memcpy(buffer_ + length_, bytes, n);
    } else {
      full_ = true;
    }
    if (!full_) stored_ = length_ + n;
    length_ += n;
  }

  std::size_t finish() {
    if (size_ > 0) buffer_[stored_] = '\0';
    return length_;
  }

  static std::size_t encode(uint32_t code, char* out) {
    if (code < 0x80) {
      out[0] = static_cast<char>(code);
      return 1;
    }
    if (code < 0x800) {
      out[0] = static_cast<char>(0xC0 | code >> 6);
      out[1] = static_cast<char>(0x80 | (code & 0x3F));
      return 2;
    }
    if (code < 0x10000) {
      out[0] = static_cast<char>(0xE0 | code >> 12);
      out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out[2] = static_cast<char>(0x80 | (code & 0x3F));
      return 3;
    }
    out[0] = static_cast<char>(0xF0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0, stored_ = 0;
  bool full_ = false;
};

// The code point of the UTF-8 sequence at text, and its length; 0 when the
// bytes there are no valid sequence (overlong, surrogate, past U+10FFFF).
std::size_t decodeUtf8(const unsigned char* text, uint32_t& code) {
  unsigned char lead = text[0];
  std::size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // A NUL ends the string and is no continuation byte, so this stops there.
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (text[i] & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool isUtf8(const unsigned char* text) {
  uint32_t code;
  while (*text) {
    std::size_t n = decodeUtf8(text, code);
    if (n == 0) return false;
    text += n;
  }
  return true;
}

void writePlain(const char* text, Utf8Writer& out) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  if (isUtf8(bytes)) {
    uint32_t code = 0;  // g++ at -O3 cannot see that a checked text always decodes
    while (*bytes) {
      bytes += decodeUtf8(bytes, code);
      out.put(code);
    }
  } else {
    for (; *bytes; ++bytes) out.put(*bytes);
  }
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\uXXXX" at text: the unit, or -1.
long escapedUnit(const unsigned char* text) {
  if (text[0] != '\\' || text[1] != 'u') return -1;
  long unit = 0;
  for (int i = 2; i < 6; ++i) {
    int digit = hexValue(text[i]);  // stops at the NUL
    if (digit < 0) return -1;
    unit = unit << 4 | digit;
  }
  return unit;
}

// The 7-bit escaped form; a text that cannot be one (a byte above 0x7F) is
// taken as plain, and a backslash that starts no escape stands for itself.
void writeEscaped(const char* text, Utf8Writer& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (const unsigned char* q = p; *q; ++q) {
    if (*q >= 0x80) return writePlain(text, out);
  }
  while (*p) {
    if (p[0] == '\\' && p[1] == '\\') {
      out.put('\\');
      p += 2;
      continue;
    }
    long unit = escapedUnit(p);
    if (unit < 0) {
      out.put(*p++);
      continue;
    }
    p += 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long low = escapedUnit(p);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.put(0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00));
        p += 6;
        continue;
      }
    }
    // A lone surrogate is no character; U+0000 would end the title early
    // for every C reader of it.
    out.put(unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF) ? replacement : static_cast<uint32_t>(unit));
  }
}

bool sameLanguage(const char* stored, const char* wanted) {
  for (;; ++stored, ++wanted) {
    unsigned char a = static_cast<unsigned char>(*stored), b = static_cast<unsigned char>(*wanted);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
    if (a == 0) return true;
  }
}

struct Pair {
  uint32_t language = 0, value = 0;
};

// The first pair of a list that matches; value 0 when there is none.
template <typename Match>
Pair firstPair(const offercache& c, uint16_t list, Match matches) {
  if (list == 0) return {};
  for (uint32_t word = list;; word += 2) {
    uint32_t first = listWord(c, word);
    if (first == 0) return {};
    uint32_t second = listWord(c, word + 1);
    if (second == 0) return {};  // a list of odd length ends here
    if (matches(first, second)) return {first, second};
  }
}

Pair findPair(const offercache& c, uint16_t list, const char* language) {
  return firstPair(c, list, [&](uint32_t first, uint32_t) { return sameLanguage(stringAt(c, first), language); });
}

bool holdsPair(const offercache& c, uint16_t list, Pair pair) {
  return firstPair(c, list, [&](uint32_t first, uint32_t second) {
           return first == pair.language && second == pair.value;
         }).value != 0;
}

// The pair for one language: the encoded list first, which holds every pair
// the run wrote; then the plain list alone, which older readers' writers
// filled without the encoded one. escaped tells which form the value has.
Pair pairFor(const offercache& c, uint32_t index, std::size_t plainField, std::size_t encodedField,
             const char* language, bool& escaped) {
  uint16_t plain = entryHalf(c, index, plainField);
  Pair pair = findPair(c, entryHalf(c, index, encodedField), language);
  if (pair.value != 0) {
    escaped = !holdsPair(c, plain, pair);
    return pair;
  }
  escaped = false;
  return findPair(c, plain, language);
}

template <typename Found>
bool firstLanguage(const char* const* languages, std::size_t count, Found found) {
  for (std::size_t i = 0; languages != nullptr && i < count; ++i) {
    if (languages[i] != nullptr && found(languages[i])) return true;
  }
  return found("default");
}

}  // namespace

extern "C" {

size_t offercache_title(const offercache* cache, size_t index, const char* const* languages, size_t language_count,
                        char* buffer, size_t buffer_size) {
  Utf8Writer out(buffer, buffer_size);
  // A NULL handle answers as the empty cache does.
  if (cache == nullptr || index >= cache->entryCount) return out.finish();
  const offercache& c = *cache;
  uint32_t n = static_cast<uint32_t>(index);
  bool found = firstLanguage(languages, language_count, [&](const char* language) {
    bool escaped = false;
    Pair pair = pairFor(c, n, entryAt::menuItems, entryAt::encodedMenuItems, language, escaped);
    if (pair.value == 0) return false;
    if (escaped) {
      writeEscaped(stringAt(c, pair.value), out);
    } else {
      writePlain(stringAt(c, pair.value), out);
    }
    return true;
  });
  if (!found) writePlain(stringAt(c, entryWord(c, n, entryAt::message)), out);
  return out.finish();
}

uint32_t offercache_key(const offercache* cache, size_t index, const char* const* languages, size_t language_count,
                        char utf8[5]) {
  uint32_t code = 0;
  if (cache != nullptr && index < cache->entryCount) {
    const offercache& c = *cache;
    uint32_t n = static_cast<uint32_t>(index);
    firstLanguage(languages, language_count, [&](const char* language) {
      bool escaped = false;
      code = pairFor(c, n, entryAt::keyEquivalents, entryAt::encodedKeyEquivalents, language, escaped).value;
      return code != 0;
    });
  }
  // A plain key is an ISO-8859-1 byte and an encoded one a UTF-16 unit: in
  // both the number is the code point. A character beyond U+FFFF kept only
  // its first unit, a surrogate, and cannot be told any more.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = replacement;
  if (utf8 != nullptr) utf8[Utf8Writer::encode(code, utf8)] = '\0';
  return code;
}

}  // extern "C"
