// SPDX-License-Identifier: MIT
// Menu titles and key equivalents read back through liboffercache are the
// exact text the provider wrote, whichever file encoding it used and
// whichever pair list the run put them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/offercache.h"
#include "run_helper.h"

namespace {

// The lead byte alone sets the sequence length, and the following bytes are taken as continuation
// bytes. For example, "ä" is C3 A4: 0xC3 is below 0xE0, so the length is 2, the code starts as
// 0xC3 & 0x1F = 3, and 3 << 6 | (0xA4 & 0x3F) gives 0xE4.
std::vector<uint32_t> codePoints(const std::string& utf8) {
  std::vector<uint32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points.push_back(code);
    i += length;
  }
  return points;
}

// Writes the byte order mark for the chosen order, then each code point as one 16-bit unit, or as
// a surrogate pair when it lies above U+FFFF.
std::string utf16(const std::string& utf8, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t u) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (uint32_t code : codePoints(utf8)) {
    // For 😀 (U+1F600), the offset 0xF600 gives a high unit of 0xD800 + 0x3D = 0xD83D and a low
    // unit of 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return bytes;
}

// True when every code point is at most 0xFF, so that latin1 can write each one as a single byte.
bool fitsLatin1(const std::string& utf8) {
  for (uint32_t code : codePoints(utf8)) {
    if (code > 0xFF) return false;
  }
  return true;
}

// Keeps only the low byte of each code point, so the result matches the text only after fitsLatin1
// has accepted it.
std::string latin1(const std::string& utf8) {
  std::string bytes;
  for (uint32_t code : codePoints(utf8)) bytes += static_cast<char>(code);
  return bytes;
}

enum class Form { utf16le, utf16be, utf8Marked, utf8, latin1 };
// The test loops over this array to write every text in each of the five file encodings.
const Form forms[] = {Form::utf16le, Form::utf16be, Form::utf8Marked, Form::utf8, Form::latin1};

std::string encode(Form form, const std::string& utf8) {
  switch (form) {
    case Form::utf16le:
      return utf16(utf8, false);
    case Form::utf16be:
      return utf16(utf8, true);
    case Form::utf8Marked:
      // The UTF-8 byte order mark marks this form; Form::utf8 writes the same bytes without it.
      return "\xEF\xBB\xBF" + utf8;
    case Form::utf8:
      return utf8;
    case Form::latin1:
      return latin1(utf8);
  }
  // Reached only for a value outside the enumeration.
  return "";
}

// Backslashes and quotes escaped for a quoted property-list string.
std::string quoted(const std::string& text) {
  // For example, a"b becomes "a\"b" with its surrounding quotes.
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The English title and key, plus their French translations, which ServicesMenu.strings maps from
// the English text.
struct Text {
  std::string title, key, french, frenchKey;
};

const Text texts[] = {
    {"Count Words", "W", "Compter", "C"},       {"Zählen à la carte", "é", "Compter « à »", "ç"},
    {"Счёт слов", "Ж", "Compte Ω", "Ω"},        {"C:\\Дом \\ back\\slash", "\\", "\\u0416 stays as written", "u"},
    {"Smile 😀 twice 😀", "😀", "Sourire 😀", "€"}, {"\\u0416 literal", "ÿ", "ÿ end", "Ā"},
};

// What the key reads back as: the first character; one beyond U+FFFF kept
// only a surrogate, and an unmarked UTF-8 file only its first byte.
uint32_t expectedKey(Form form, const std::string& key) {
  // For example, the key "é" in an unmarked UTF-8 file is expected as 0xC3, the first byte of C3
  // A9. The key 😀 in any other form is expected as 0xFFFD.
  if (form == Form::utf8) return static_cast<unsigned char>(key[0]);
  uint32_t first = codePoints(key)[0];
  return first > 0xFFFF ? 0xFFFD : first;
}

// The first call, with no buffer, returns the title's byte length. The second call writes into a
// string of that length and passes one more byte of room for the terminating NUL.
std::string title(const offercache* cache, std::size_t index, std::vector<const char*> languages) {
  std::string text(offercache_title(cache, index, languages.data(), languages.size(), nullptr, 0), '\0');
  offercache_title(cache, index, languages.data(), languages.size(), text.data(), text.size() + 1);
  return text;
}

// Each text in each form gets its own bundle, P<n>, where n is its position in written, so that
// entries read back in any order can be matched to what was written.
TEST(OffercacheTitles, GiveBackWhatTheProviderWroteInEveryEncoding) {
  TempTree tree;
  struct Written {
    Form form;
    const Text* text;
  };
  std::vector<Written> written;
  for (Form form : forms) {
    for (const Text& text : texts) {
      // Skips the rows that Latin-1 cannot encode: rows three to six, whose characters lie above
      // 0xFF.
      if (form == Form::latin1 && !(fitsLatin1(text.title + text.key + text.french + text.frenchKey))) continue;
      std::string name = "P";
      name += std::to_string(written.size());
      // The default and English values hold the same text, so only a French lookup can yield
      // something different.
      std::string plist = "{ TPServices = ({ TPMessage = " + name + "; TPPortName = Port; TPSendTypes = (T); " +
                          "TPMenuItem = { default = " + quoted(text.title) + "; English = " + quoted(text.title) +
                          "; }; TPKeyEquivalent = { default = " + quoted(text.key) + "; English = " + quoted(text.key) +
                          "; }; }); }\n";
      std::string strings = quoted(text.title) + " = " + quoted(text.french) + ";\n" + quoted(text.key) + " = " +
                            quoted(text.frenchKey) + ";\n";
      std::string bundle = "home/Library/Services/" + name + ".app";
      tree.write(bundle + "/Info.plist", encode(form, plist));
      tree.write(bundle + "/French.lproj/ServicesMenu.strings", encode(form, strings));
      written.push_back({form, &text});
    }
  }
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  char message[512];
  offercache* cache = offercache_open(tree.cachePath().c_str(), message, sizeof message);
  ASSERT_NE(cache, nullptr) << message;
  // The count is six texts in four forms plus two Latin-1 rows, which gives 26.
  ASSERT_EQ(offercache_entry_count(cache), written.size());
  for (std::size_t index = 0; index < written.size(); ++index) {
    offercache_entry entry{};
    ASSERT_EQ(offercache_get_entry(cache, index, &entry), 0);
    // Skips the leading "P" and parses n, because the cache's entry order need not follow the
    // writing order.
    std::size_t n = std::stoul(entry.message + 1);
    const Text& text = *written[n].text;
    Form form = written[n].form;
    SCOPED_TRACE("provider " + std::to_string(n) + " form " + std::to_string(static_cast<int>(form)));
    // With no languages the default title is used; "english" in lower case still selects English.
    EXPECT_EQ(title(cache, index, {}), text.title);
    EXPECT_EQ(title(cache, index, {"english"}), text.title);
    // Spanish has no translation, so the lookup falls through to French, and Spanish alone falls
    // back to the default title.
    EXPECT_EQ(title(cache, index, {"Spanish", "French"}), text.french);
    EXPECT_EQ(title(cache, index, {"Spanish"}), text.title);
    // Room for a key of up to four UTF-8 bytes plus a NUL.
    char utf8[5];
    uint32_t key = offercache_key(cache, index, nullptr, 0, utf8);
    EXPECT_EQ(key, expectedKey(form, text.key));
    EXPECT_EQ(codePoints(utf8), std::vector<uint32_t>{key});
    // "FRENCH" in capitals still selects the French key.
    EXPECT_EQ(offercache_key(cache, index, std::vector<const char*>{"FRENCH"}.data(), 1, utf8),
              expectedKey(form, text.frenchKey));
  }
  offercache_close(cache);
}

TEST(OffercacheTitles, AShortBufferIsCutBetweenCharacters) {
  TempTree tree;
  tree.write("home/Library/Services/A.app/Info.plist",
             "\xEF\xBB\xBF{ TPServices = ({ TPMessage = a; TPPortName = P; TPSendTypes = (T); "
             "TPMenuItem = { default = \"Zä€\"; }; }); }");
  ASSERT_EQ(runOfferscanBinary(tree, {}).status, 0);
  offercache* cache = offercache_open(tree.cachePath().c_str(), nullptr, 0);
  ASSERT_NE(cache, nullptr);
  // Z (1 byte), ä (2), € (3): 6 bytes.
  const std::pair<std::size_t, std::string> cuts[] = {{0, ""},   {1, ""},   {2, "Z"},   {3, "Z"},
                                                      {4, "Zä"}, {6, "Zä"}, {7, "Zä€"}, {20, "Zä€"}};
  for (const auto& [size, expected] : cuts) {
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // The full length, 6, comes back whatever the size; size 0 passes a null buffer.
    EXPECT_EQ(offercache_title(cache, 0, nullptr, 0, size ? buffer : nullptr, size), 6u) << size;
    if (size > 0) {
      EXPECT_EQ(std::string(buffer), expected) << size;
    }
    // The buffer is prefilled with '#', so a changed byte at buffer[size] would show a write
    // beyond the given size.
    EXPECT_EQ(buffer[size], '#') << "written past the buffer at " << size;
  }
  offercache_close(cache);
}

}  // namespace
