// SPDX-License-Identifier: MIT
#include "platform/tp_text_file.h"

#include <cstdint>
#include <vector>

#include "platform/tp_latin1.h"
#include "platform/tp_regular_file.h"

namespace {

// Most files hold no character above U+00FF: their text is kept one byte
// per character, and only a file with one is decoded a second time, wide.
std::optional<TPText> decodeUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const std::size_t count = bytes.size() / 2;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const int high = bigEndian ? 0 : 1;
  TPText text;
  text.latin1.resize(count);
  if (TPNarrowUtf16BytesToLatin1(in, bigEndian, reinterpret_cast<unsigned char*>(text.latin1.data()), count) == 0) {
    return text;
  }
  std::u16string units(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(in[2 * i + high] << 8 | in[2 * i + 1 - high]);
  }
  text.latin1 = std::string();
  text.units = std::move(units);
  text.wide = true;
  return text;
}

bool isContinuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return b >= low && b <= high;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequence.
std::optional<TPText> decodeUtf8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t left = bytes.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    char32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      if (left < 2 || !isContinuation(at(1))) return std::nullopt;
      code = (lead & 0x1Fu) << 6 | (at(1) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // The second byte's range excludes overlong forms (E0) and surrogates (ED).
      unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
      unsigned char high = lead == 0xED ? 0x9F : 0xBF;
      if (left < 3 || !isContinuation(at(1), low, high) || !isContinuation(at(2))) return std::nullopt;
      code = (lead & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3Fu);
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // Overlong forms (F0) and code points above U+10FFFF (F4) excluded.
      unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
      unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || !isContinuation(at(1), low, high) || !isContinuation(at(2)) || !isContinuation(at(3))) {
        return std::nullopt;
      }
      code = (lead & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3Fu);
      length = 4;
    } else {
      return std::nullopt;  // a stray continuation byte, C0, C1 or F5 to FF
    }
    if (code > 0xFFFF) {
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return TPText::fromUnits(std::move(units));
}

}  // namespace

std::optional<TPText> TPTextFromFileContents(std::string_view bytes) {
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xEF\xBB\xBF")) return decodeUtf8(bytes.substr(3));
  return TPText{std::string(bytes), {}, false};
}

std::optional<TPText> TPTextWithContentsOfFile(const TPString& path) {
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(path);
  if (!file) return std::nullopt;
  return TPTextWithContentsOfRegularFile(*file);
}

std::optional<TPText> TPTextWithContentsOfRegularFile(const TPRegularFile& file) {
  // The bytes live only until they are decoded: one buffer serves every
  // file, and a large one is given back rather than kept for the run.
  static std::vector<uint8_t> bytes;
  constexpr std::size_t keptCapacity = std::size_t{1} << 20;
  bool read = file.readAllInto(bytes);
  std::optional<TPText> text;
  if (read) text = TPTextFromFileContents({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (bytes.capacity() > keptCapacity) std::vector<uint8_t>().swap(bytes);
  return text;
}
