// SPDX-License-Identifier: MIT
#include "platform/tp_string.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/tp_exception.h"
#include "platform/tp_latin1.h"

namespace {

// Adds 32 to ASCII and ISO-8859-1 capitals, so 'A' (0x41) becomes 0x61 and 0xC0 becomes 0xE0;
// every unit above 0xDE, and every other unit, is returned unchanged.
char16_t lowerLatin1(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  // The capital letters of ISO-8859-1, less the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// The six ASCII blanks that intValue skips before an optional sign.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// The path without its trailing slashes, but "/" stays "/".
std::u16string_view withoutTrailingSlashes(std::u16string_view path) {
  while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
  // For "a//" the loop drops both slashes and gives "a"; "///" stops at "/", and an empty path
  // stays empty.
  return path;
}

// Whether two slashes stand side by side. It reads every character of
// every path joined, so on little-endian machines it takes four at a time:
// a lane's top bit marks a slash, and a pair is a marked lane beside
// another, or the word's first beside the last word's last.
bool hasDoubledSlash(std::u16string_view path) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t low15 = 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t slashes = 0x002F002F002F002Full;
    uint64_t carried = 0;  // the last word's last lane, moved to the first
    for (; i + 4 <= path.size(); i += 4) {
      uint64_t word;
      std::memcpy(&word, path.data() + i, sizeof word);
      // A lane of x is zero exactly where the unit is '/'.
      const uint64_t x = word ^ slashes;
      // Adding low15 to a lane's low 15 bits sets its top bit unless they are all zero, with no
      // carry into the next lane; or-ing in x adds the lane's own top bit, so only an all-zero
      // lane (a slash) keeps its top bit after the complement.
      const uint64_t marks = ~(((x & low15) + low15) | x) & ~low15;
      // Shifting left by 16 moves each mark onto the next character's lane; for "a//b" the mark of
      // unit 1 meets the mark of unit 2. carried puts the previous word's last mark against lane
      // 0.
      if ((marks & ((marks << 16) | carried)) != 0) return true;
      // Lane 3's top bit lands on lane 0's top bit, ready for the next word.
      carried = marks >> 48;
    }
  }
  // The rest, and the pair across the last word's end.
  for (i = std::max<std::size_t>(i, 1); i < path.size(); ++i) {
    if (path[i] == u'/' && path[i - 1] == u'/') return true;
  }
  return false;
}

// Index of the "." that starts the extension of the last component, if any.
std::optional<std::size_t> extensionDot(std::u16string_view path) {
  // Indices are into the stripped path, which keeps the same start as units_. The dot must follow
  // the component's first character: ".profile" and "a.b/c" have no extension, "d/x.txt/" has one
  // at 5.
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind(u'/');
  std::size_t componentStart = slash == std::u16string_view::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos || dot <= componentStart) return std::nullopt;
  return dot;
}

// Only reached for units above 0xFF, so two or three bytes: 0x100 gives 0xC4 0x80. Each UTF-16
// unit is encoded on its own.
void appendUtf8(std::string& out, char16_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

TPString TPString::stringWithCString(std::string_view bytes) {
  // One unit per byte, widened by TPWidenLatin1.
  std::u16string units(bytes.size(), u'\0');
  TPWidenLatin1(reinterpret_cast<const unsigned char*>(bytes.data()), units.data(), bytes.size());
  return TPString(std::move(units));
}

std::string TPString::cString() const {
  std::string bytes;
  cStringInto(units_, bytes);
  return bytes;
}

// The returned pointer lies in buffer and is overwritten by the next call into the same buffer; a
// nonzero count from TPNarrowToLatin1 raises TPCharacterConversionException.
const char* TPString::cStringInto(std::u16string_view units, std::string& buffer) {
  buffer.resize(units.size());
  if (TPNarrowToLatin1(units.data(), reinterpret_cast<unsigned char*>(buffer.data()), units.size()) != 0) {
    TPRaise(TPCharacterConversionException,
            TPString("the string holds a character that the default C string encoding cannot express"));
  }
  return buffer.c_str();
}

char16_t TPString::characterAtIndex(std::size_t index) const {
  if (index >= units_.size()) TPRaise(TPInvalidArgumentException, TPString("character index out of range"));
  return units_[index];
}

// An index past the end gives the whole string.
TPString TPString::substringToIndex(std::size_t index) const {
  return TPString(units_.substr(0, std::min(index, units_.size())));
}

// An index at or past the end gives an empty string rather than raising.
TPString TPString::substringFromIndex(std::size_t index) const {
  return TPString(index >= units_.size() ? std::u16string() : units_.substr(index));
}

TPString TPString::lowercaseString() const {
  std::u16string lowered = units_;
  for (char16_t& c : lowered) c = lowerLatin1(c);
  return TPString(std::move(lowered));
}

bool TPString::hasPrefix(const TPString& prefix) const {
  // An empty prefix gives false, where starts_with alone would give true.
  return !prefix.empty() && std::u16string_view(units_).starts_with(prefix.units_);
}

bool TPString::hasSuffix(const TPString& suffix) const {
  return !suffix.empty() && std::u16string_view(units_).ends_with(suffix.units_);
}

// An empty needle or no match gives the default range.
TPRange TPString::rangeOfString(const TPString& needle) const {
  if (needle.empty()) return {};
  std::size_t at = units_.find(needle.units_);
  if (at == std::u16string::npos) return {};
  return {at, needle.length()};
}

// Units compare after lowerLatin1; when the common part is equal, the shorter string orders first,
// so "abc" is ascending against "ABCD".
TPComparisonResult TPString::caseInsensitiveCompare(const TPString& other) const {
  std::size_t common = std::min(units_.size(), other.units_.size());
  for (std::size_t i = 0; i < common; ++i) {
    char16_t a = lowerLatin1(units_[i]);
    char16_t b = lowerLatin1(other.units_[i]);
    if (a != b) return a < b ? TPOrderedAscending : TPOrderedDescending;
  }
  if (units_.size() == other.units_.size()) return TPOrderedSame;
  return units_.size() < other.units_.size() ? TPOrderedAscending : TPOrderedDescending;
}

int32_t TPString::intValue() const {
  std::size_t i = 0;
  while (i < units_.size() && isBlank(units_[i])) ++i;
  bool negative = false;
  if (i < units_.size() && (units_[i] == u'+' || units_[i] == u'-')) negative = units_[i++] == u'-';
  int64_t value = 0;
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < units_.size() && units_[i] >= u'0' && units_[i] <= u'9'; ++i) {
    // Clamping at 2^31 keeps value from overflowing however many digits follow; the first
    // non-digit ends the number, so "42abc" gives 42 and "" gives 0.
    value = std::min(value * 10 + (units_[i] - u'0'), limit);
  }
  // -2^31 fits int32_t, so "-99999999999" gives the minimum; a positive overflow clamps to the
  // maximum below.
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

bool TPString::isAbsolutePath() const { return !units_.empty() && units_[0] == u'/'; }

// "/a/b/" gives "b", "/" gives "/", "" gives "".
TPString TPString::lastPathComponent() const {
  std::u16string_view path = withoutTrailingSlashes(units_);
  if (path == u"/") return TPString(u"/");
  std::size_t slash = path.rfind(u'/');
  return TPString(std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1)));
}

// "/a" gives "/", "a" gives "", and "a//b" gives "a" because the slashes before the last component
// are stripped too.
TPString TPString::stringByDeletingLastPathComponent() const {
  std::u16string_view path = withoutTrailingSlashes(units_);
  std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return TPString();
  if (slash == 0) return TPString(u"/");
  return TPString(std::u16string(withoutTrailingSlashes(path.substr(0, slash))));
}

TPString TPString::pathExtension() const {
  std::optional<std::size_t> dot = extensionDot(units_);
  if (!dot) return TPString();
  // The dot index refers to the stripped path, so the slice is taken from that.
  return TPString(std::u16string(withoutTrailingSlashes(units_).substr(*dot + 1)));
}

TPString TPString::stringByDeletingPathExtension() const {
  std::optional<std::size_t> dot = extensionDot(units_);
  std::u16string_view path = withoutTrailingSlashes(units_);
  return TPString(std::u16string(dot ? path.substr(0, *dot) : path));
}

TPString TPString::stringByAppendingPathComponent(const TPString& component) const {
  // Runs of slashes collapse and a trailing one goes, so joins stay
  // canonical. Almost every part already is, and is copied whole.
  std::u16string path;
  path.reserve(units_.size() + 1 + component.units_.size());
  auto append = [&path](std::u16string_view part) {
    // Leading slashes of a part are dropped when the path already ends in one: "a/" joined with
    // "/b//" appends "b//".
    if (!path.empty() && path.back() == u'/') {
      while (!part.empty() && part.front() == u'/') part.remove_prefix(1);
    }
    // A part with doubled slashes is copied unit by unit, skipping a slash after a slash: "b//"
    // becomes "b/".
    if (!hasDoubledSlash(part)) {
      path.append(part);
      return;
    }
    for (char16_t c : part) {
      if (c == u'/' && !path.empty() && path.back() == u'/') continue;
      path.push_back(c);
    }
  };
  append(units_);
  // A separator only when both sides are nonempty; an empty receiver yields the normalized
  // component alone.
  if (!units_.empty() && !component.empty() && path.back() != u'/') path.push_back(u'/');
  append(component.units_);
  // Strips the trailing slash left by the part, giving "a/b" in the example, while a lone "/"
  // stays.
  path.resize(withoutTrailingSlashes(path).size());
  return TPString(std::move(path));
}

TPString TPString::stringByAppendingPathExtension(const TPString& extension) const {
  std::u16string path(withoutTrailingSlashes(units_));
  // An empty extension leaves a trailing ".".
  path += u'.';
  path += extension.units_;
  return TPString(std::move(path));
}

TPString TPString::stringByAppendingString(const TPString& tail) const { return TPString(units_ + tail.units_); }

bool TPString::canBeConvertedToEncoding(TPStringEncoding encoding) const {
  switch (encoding) {
    case TPNonLossyASCIIStringEncoding:
      // Always true, since dataUsingEncoding escapes every unit this encoding cannot hold.
      return true;
    case TPASCIIStringEncoding:
      return std::all_of(units_.begin(), units_.end(), [](char16_t c) { return c < 0x80; });
    case TPISOLatin1StringEncoding:
      return std::all_of(units_.begin(), units_.end(), [](char16_t c) { return c <= 0xFF; });
  }
  return false;
}

std::optional<std::string> TPString::dataUsingEncoding(TPStringEncoding encoding, bool allowLossyConversion) const {
  std::string bytes;
  bytes.reserve(units_.size());
  if (encoding == TPNonLossyASCIIStringEncoding) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char16_t c : units_) {
      if (c == u'\\') {
        bytes += "\\\\";
      } else if (c < 0x80) {
        bytes += static_cast<char>(c);
      } else {
        bytes += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) bytes += hex[(c >> shift) & 0xF];
      }
    }
    return bytes;
  }
  // Any encoding other than ASCII is held to the ISO-8859-1 range; out-of-range units become '?'
  // when lossy, else the whole conversion fails.
  char16_t highest = encoding == TPASCIIStringEncoding ? 0x7F : 0xFF;
  for (char16_t c : units_) {
    if (c <= highest) {
      bytes += static_cast<char>(c);
    } else if (allowLossyConversion) {
      bytes += '?';
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::string TPString::displayBytes() const {
  std::string bytes;
  bytes.reserve(units_.size());
  // Units up to 0xFF stay single raw bytes, so 0xE9 is the byte 0xE9 alone, not its UTF-8 form;
  // only higher units become UTF-8.
  for (char16_t c : units_) {
    if (c <= 0xFF) {
      bytes += static_cast<char>(c);
    } else {
      appendUtf8(bytes, c);
    }
  }
  return bytes;
}
