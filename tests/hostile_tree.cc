// SPDX-License-Identifier: MIT
#include "hostile_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>

#include "object_file_builder.h"
#include "provider_fixtures.h"
#include "sparse_file.h"

namespace {

namespace fs = std::filesystem;

// Every draw from the random source is a statement of its own, or one
// operand of a conditional: C++ leaves the order of the operands of "+" and
// of a call's arguments to the compiler, and a seed must build the same tree
// under every compiler.
using Random = std::mt19937_64;

// Draws one integer uniformly from low through high, both ends included, so between(r, 0, 0) is
// always 0; each call spends draws from the engine and needs low <= high.
int between(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// True with probability p, for example 0.1 for one call in ten on average.
bool chance(Random& random, double p) { return std::bernoulli_distribution(p)(random); }

// Picks one element of a fixed array; N comes from the array's type, so callers never pass a
// length.
template <typename T, std::size_t N>
const T& pick(Random& random, const T (&items)[N]) {
  return items[static_cast<std::size_t>(between(random, 0, static_cast<int>(N) - 1))];
}

// Same as pick, for a braced list of texts written at the call.
std::string pickText(Random& random, std::initializer_list<std::string> texts) {
  return *(texts.begin() + between(random, 0, static_cast<int>(texts.size()) - 1));
}

// The vector must not be empty, since between(0, -1) has no valid result; each caller tests
// created_ or fields for emptiness first.
template <typename T>
const T& pickFrom(Random& random, const std::vector<T>& items) {
  return items[static_cast<std::size_t>(between(random, 0, static_cast<int>(items.size()) - 1))];
}

// Bytes 0 through 255, NUL included, so the result may hold embedded zeros that end C strings
// early.
std::string randomBytes(Random& random, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes += static_cast<char>(between(random, 0, 255));
  return bytes;
}

// Words that the readers give a meaning to, so that random texts reach
// deep into the program rather than failing at the first token.
const char* const words[] = {"TPStringPboardType",
                             "TRAsciiPboardType",
                             "TPFilenamesPboardType",
                             "TRFilenamePboardType.rtf",
                             "TRFileContentsPboardType:rtf",
                             "TPColor pasteboard type",
                             "TRTypedFilenamePboardType:txt",
                             "XAsciiPboardType",
                             "TRUNIXSTDIO",
                             "TRMAPFILE",
                             "TRIDENTITY",
                             "TPUnixStdio",
                             "TPMapFile",
                             "TPIdentity",
                             "default",
                             "Default",
                             "English",
                             "French",
                             "German",
                             "Open",
                             "Mail/Send",
                             "O",
                             "no",
                             "NO",
                             "yes",
                             "YeS",
                             "/bin/sh",
                             "bin/helper",
                             "Tool",
                             "-42",
                             "2147483648",
                             "99999999999",
                             "0",
                             "",
                             "x",
                             "\\U03a9mega",
                             "\xe9t\xe9",
                             "a b\tc"};

// Includes an empty name and one with a blank, besides real language names in two spellings of
// default.
const char* const languages[] = {"default", "Default",  "English", "French",   "German",
                                 "Greek",   "def ault", "x",       "Japanese", ""};

// The last four entries are other spellings of known keys and an unknown key; serviceValue matches
// "tp send types" and "TPMENUITEM" so their values still get the list or dictionary shape.
const char* const serviceKeys[] = {"TPMessage",
                                   "TPPortName",
                                   "TPSendTypes",
                                   "TPReturnTypes",
                                   "TPMenuItem",
                                   "TPKeyEquivalent",
                                   "TPExecutable",
                                   "TPTimeout",
                                   "TPUserData",
                                   "TPHost",
                                   "TPLanguages",
                                   "TPFilter",
                                   "TPPrintFilter",
                                   "TPSpellChecker",
                                   "TPActivateProvider",
                                   "TPDeactivateRequestor",
                                   "TPDeviceDependent",
                                   "TPProviderName",
                                   "TPDictionaryExtension",
                                   "TPInputMechanism",
                                   "TP Message",
                                   "tp send types",
                                   "TPMENUITEM",
                                   "Unknown"};

// A key as a provider might spell it: blanks, tabs and capitals that
// normalisation takes away, now and then a very long one.
std::string spellKey(Random& random, std::string key) {
  // The position runs from 0 through size, so the blank may land before the first or after the
  // last character.
  if (chance(random, 0.1)) key.insert(static_cast<std::size_t>(between(random, 0, static_cast<int>(key.size()))), " ");
  if (chance(random, 0.05)) key += "\t";
  if (chance(random, 0.05)) {
    // Upper-cases every byte of the key, including any blank or tab added just before.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // 130 extra characters make a key far longer than any real one.
  if (chance(random, 0.01)) key += std::string(130, 'k');
  return key;
}

// A property-list string: a bare word, or quoted with escapes and bytes of
// every value.
std::string plistString(Random& random) {
  // Kinds 0 to 3 try a bare word, 4 to 6 a quoted word, 7 a long run of one letter, 8 and 9 random
  // bytes with escapes.
  int kind = between(random, 0, 9);
  // The word is drawn for every kind, even those that discard it.
  std::string word = pick(random, words);
  if (kind <= 3) {
    // A word is bare only if non-empty and every byte is alphanumeric or one of _$+/:.-;
    // "Mail/Send" stays bare, while "a b\tc" and the empty word fall through and get quoted.
    bool bare = !word.empty();
    for (char c : word) bare = bare && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$+/:.-", c));
    if (bare) return word;
  }
  std::string text;
  if (kind <= 6) {
    text = word;
  } else if (kind == 7) {
    // Between 100 and 3000 copies of one lower-case letter; the letter's draw is the string
    // constructor's only draw.
    auto length = static_cast<std::size_t>(between(random, 100, 3000));
    text = std::string(length, static_cast<char>(between(random, 'a', 'z')));
  } else {
    // Up to 40 bytes from 1 to 255, so never NUL; a quote or backslash drawn as a byte is replaced
    // by one of several escape forms.
    for (int i = between(random, 0, 40); i > 0; --i) {
      int c = between(random, 1, 255);
      if (c == '"' || c == '\\') {
        text += pickText(random, {"\\\"", "\\\\", "\\n", "\\U00e9", "\\U2022", "\\377", "\\101", "\\q"});
      } else {
        text += static_cast<char>(c);
      }
    }
  }
  // Only quotes are escaped here; backslashes pass through, so escapes already in the text stay
  // escapes inside the quotes.
  std::string quoted;
  for (char c : text) {
    if (c == '"') {
      quoted += "\\\"";
    } else {
      quoted += c;
    }
  }
  return "\"" + quoted + "\"";
}

// Declared ahead because plistArray and plistValue call each other.
std::string plistValue(Random& random, int depth);

// Builds "(a, b, c)" with count elements, and one time in five a trailing comma before the closing
// parenthesis.
std::string plistArray(Random& random, int count, int depth) {
  std::string text = "(";
  for (int i = 0; i < count; ++i) {
    if (i) text += ", ";
    // The && skips the chance draw when depth is 0, so nesting stops there; elements nest only one
    // time in twenty.
    text += depth > 0 && chance(random, 0.05) ? plistValue(random, depth - 1) : plistString(random);
  }
  return text + (chance(random, 0.2) ? ",)" : ")");
}

std::string plistValue(Random& random, int depth) {
  // At depth 0 no draw is made and the value is always a string; otherwise kinds 0 to 2 are
  // strings, 3 an array, 4 a dictionary, 5 data.
  int kind = depth <= 0 ? 0 : between(random, 0, 5);
  // The array gets depth - 1, so a value started at depth 3 nests at most three levels.
  if (kind == 3) return plistArray(random, between(random, 0, 4), depth - 1);
  if (kind == 4) {
    std::string text = "{";
    for (int i = between(random, 0, 3); i > 0; --i) {
      std::string key = plistString(random);
      // The key is drawn in its own statement, leaving plistValue the only draw in this
      // expression.
      text += key + " = " + plistValue(random, depth - 1) + ";";
    }
    return text + "}";
  }
  // Data with an even count of hex digits most of the time, or an odd count one time in ten.
  if (kind == 5) return "<" + std::string(chance(random, 0.9) ? "0fbd 77" : "0fb") + ">";
  return plistString(random);
}

// A dictionary of language names to titles or key equivalents.
std::string languageDictionary(Random& random) {
  // Between 0 and 5 entries; keys come from languages and may repeat, so a dictionary can name the
  // same language twice.
  std::string text = "{ ";
  for (int i = between(random, 0, 5); i > 0; --i) {
    std::string language = pick(random, languages);
    text += "\"" + language + "\" = " + plistString(random) + "; ";
  }
  return text + "}";
}

// Mostly values of the right type; rarely one of the malformed values that
// end the whole run.
std::string serviceValue(Random& random, const std::string& key) {
  // Which shape the value gets depends on the key as listed in serviceKeys, not on how spellKey
  // spelled it.
  bool list = key == "TPSendTypes" || key == "TPReturnTypes" || key == "TPLanguages" || key == "tp send types";
  bool dictionary = key == "TPMenuItem" || key == "TPKeyEquivalent" || key == "TPMENUITEM";
  // For any key, four times in a thousand, a plain string or a small dictionary whatever the key
  // expects.
  if (chance(random, 0.004)) return chance(random, 0.5) ? plistString(random) : "{ a = b; }";
  if (list) {
    // One time in ten TPReturnTypes gets a dictionary instead of a list.
    if (key == "TPReturnTypes" && chance(random, 0.1)) return "{ k1 = " + plistString(random) + "; k2 = v; }";
    // Two times in a hundred a list of 200 to 700 names; otherwise 0 to 6.
    int count = chance(random, 0.02) ? between(random, 200, 700) : between(random, 0, 6);
    if (count > 100) {
      // Many distinct names: the type list and the list area fill up.
      std::string text = "(";
      // Each name carries its index, so all are distinct: count 3 might give (t0_57, t1_3, t2_88).
      for (int i = 0; i < count; ++i)
        text += (i ? ", t" : "t") + std::to_string(i) + "_" + std::to_string(between(random, 0, 99));
      return text + ")";
    }
    // Depth 1 lets an element be a nested array, dictionary or data now and then.
    return plistArray(random, count, 1);
  }
  if (dictionary) return languageDictionary(random);
  // A string-valued key given another kind of value: that provider is
  // skipped with a message.
  if (chance(random, 0.02)) return plistValue(random, 2);
  return plistString(random);
}

// Services start with "{ " and close with "}"; each entry ends with "; ", so the dictionary always
// has a separator after its last entry.
std::string serviceDictionary(Random& random) {
  std::string text = "{ ";
  // Most services are close to usable ones.
  if (chance(random, 0.7)) {
    // The four keys a usable service needs, each in its own statement so the draws keep their
    // order.
    text += "TPMessage = " + plistString(random);
    text += "; TPPortName = " + plistString(random);
    text += "; TPSendTypes = " + plistArray(random, between(random, 1, 3), 0);
    // The menu item opens with a default title and then the languageDictionary's entries spliced
    // in after its "{".
    text += "; TPMenuItem = { default = " + plistString(random);
    // substr(1) drops the "{", so an empty dictionary "{ }" gives "TPMenuItem = { default = X;  };
    // ", closing both the menu item and its entry.
    text += "; " + languageDictionary(random).substr(1) + "; ";
  }
  // Up to 8 further keys, which may repeat keys already written above.
  for (int i = between(random, 0, 8); i > 0; --i) {
    std::string key = pick(random, serviceKeys);
    // Built in separate statements so spellKey draws before serviceValue under every compiler.
    text += '"';
    text += spellKey(random, key);
    text += "\" = ";
    text += serviceValue(random, key) + "; ";
  }
  return text + "}";
}

std::string servicesPropertyList(Random& random) {
  std::string services = "(";
  // Three times in a hundred a long array of 50 to 400 services; otherwise 0 to 8.
  int count = chance(random, 0.03) ? between(random, 50, 400) : between(random, 0, 8);
  for (int i = 0; i < count; ++i) {
    if (i) services += ",\n";
    // One element in a hundred is a string where a service dictionary is expected.
    services += chance(random, 0.01) ? plistString(random) : serviceDictionary(random);  // not a dictionary
  }
  services += ")";
  // One list in a hundred is replaced whole by a string, so TPServices is not an array.
  if (chance(random, 0.01)) services = plistString(random);  // not an array
  std::string text = "// services\n{\n";
  // An unrelated key may come before TPServices; TPServices itself is left out one time in twenty.
  if (chance(random, 0.3)) text += "  Other = " + plistValue(random, 3) + ";\n";
  if (chance(random, 0.95)) text += "  TPServices = " + services + ";\n";
  if (chance(random, 0.1)) text += "  TPExecutable = " + plistString(random) + ";\n";
  return text + "}\n";
}

// Zero to eight entries, with a leading comment three times in ten.
std::string stringsFile(Random& random) {
  std::string text = chance(random, 0.3) ? "/* menu */\n" : "";
  for (int i = between(random, 0, 8); i > 0; --i) {
    // Words go into quotes unescaped; a word with a backslash, such as "\\U03a9mega", thus carries
    // an escape.
    std::string key = chance(random, 0.7) ? "\"" + std::string(pick(random, words)) + "\"" : plistString(random);
    text += key;
    // One entry in ten is a key followed only by ";", with no value.
    if (chance(random, 0.1)) {
      text += ";\n";
    } else {
      // One value in ten is an array, dictionary or data rather than a string.
      text += " = " + (chance(random, 0.9) ? plistString(random) : plistValue(random, 2)) + ";\n";
    }
  }
  return text;
}

// Keywords for the line-based request text, with capitalised, joined, language-prefixed and
// unknown variants among them.
const char* const requestKeywords[] = {"Message",
                                       "Spell Checker",
                                       "Filter",
                                       "Print Filter",
                                       "Port",
                                       "Executable",
                                       "Host",
                                       "Activate Provider",
                                       "Device Dependent",
                                       "Deactivate Requestor",
                                       "User Data",
                                       "Dictionary Extension",
                                       "Timeout",
                                       "Send Type",
                                       "Language",
                                       "Return Type",
                                       "Menu Item",
                                       "Key Equivalent",
                                       "German Menu Item",
                                       "English Key Equivalent",
                                       "SENDTYPE",
                                       "menu item",
                                       "French Menu Item",
                                       "Menuitem",
                                       "x1 Port",
                                       "Bogus"};

std::string requestText(Random& random) {
  std::string text;
  // Most texts start with a usable entry.
  if (chance(random, 0.6)) {
    // A usable first entry: Message, Port, Send Type and Menu Item lines, each with a value from
    // words.
    text = "Message: " + std::string(pick(random, words));
    text += "\nPort: P\nSend Type: " + std::string(pick(random, words));
    text += "\nMenu Item: " + std::string(pick(random, words)) + "\n";
  }
  // Three texts in a hundred run to 200 to 1500 lines; others to at most 25.
  int lines = chance(random, 0.03) ? between(random, 200, 1500) : between(random, 0, 25);
  for (int i = 0; i < lines; ++i) {
    // Kind 0 is raw bytes, 1 an over-long Message of 1000 to 1100 bytes, 2 an over-long Executable
    // of 900 to 1030; kinds 3 to 19 are keyword lines.
    int kind = between(random, 0, 19);
    if (kind == 0) {
      text += randomBytes(random, between(random, 0, 60));
    } else if (kind == 1) {
      text += "Message: " + std::string(static_cast<std::size_t>(between(random, 1000, 1100)), 'm');
    } else if (kind == 2) {
      text += "Executable: " + std::string(static_cast<std::size_t>(between(random, 900, 1030)), 'e');
    } else {
      // Each replacement below may override the one before; a later draw wins, so a t-number beats
      // random bytes.
      std::string value = pick(random, words);
      if (chance(random, 0.1)) value = randomBytes(random, between(random, 0, 20));
      if (chance(random, 0.05)) value = "t" + std::to_string(between(random, 0, 2000));
      if (chance(random, 0.1)) text += "  ";
      // The keyword is the only draw in this expression; the colon may be followed by a blank or
      // not.
      text += pick(random, requestKeywords) + std::string(":");
      if (chance(random, 0.8)) text += " ";
      text += value;
      if (chance(random, 0.1)) text += " \t";
    }
    // One line in twenty ends in NUL and one in CRLF; the rest end in LF.
    int end = between(random, 0, 19);
    text += end == 0 ? std::string(1, '\0') : end == 1 ? "\r\n" : "\n";
  }
  // Drops the final line end; after a CRLF only the LF goes, leaving a lone CR at the end.
  if (chance(random, 0.2) && !text.empty()) text.pop_back();  // no last newline
  return text;
}

// Random changes to some bytes, as a fuzzer would make them.
void mutate(Random& random, std::string& bytes, int changes) {
  // Stops early once earlier changes have emptied the bytes, since a position can then not be
  // drawn.
  for (int i = 0; i < changes && !bytes.empty(); ++i) {
    std::size_t at = static_cast<std::size_t>(between(random, 0, static_cast<int>(bytes.size()) - 1));
    switch (between(random, 0, 4)) {
      case 0:
        // Replaces one byte with any value.
        bytes[at] = static_cast<char>(between(random, 0, 255));
        break;
      case 1:
        // Inserts a token of the property-list syntax, a line end or a NUL.
        bytes.insert(at, pickText(random, {"{", "}", "(", ")", "=", ";", ",", "\"", "\\", "/*", "//", "<", ">", ":",
                                           "\n", std::string(1, '\0')}));
        break;
      case 2:
        // Erases 1 to 16 bytes; erase stops at the end if fewer remain.
        bytes.erase(at, static_cast<std::size_t>(between(random, 1, 16)));
        break;
      case 3:
        // Truncates at the position, dropping it and all after.
        bytes.resize(at);
        break;
      default:
        // Copies up to 32 bytes from half the position and inserts them at it: with 10 bytes and
        // position 6, bytes from index 3 are repeated at 6.
        bytes.insert(at, bytes.substr(at / 2, static_cast<std::size_t>(between(random, 1, 32))));
        break;
    }
  }
}

// The text of a property list or strings file as a provider might store it.
std::string encodeText(Random& random, const std::string& latin1) {
  // Kinds 0 to 6 keep the bytes as given, 7 gives UTF-8 with a byte-order mark, 8 UTF-16
  // big-endian and 9 UTF-16 little-endian.
  int kind = between(random, 0, 9);
  if (kind <= 6) return latin1;
  if (kind == 7) {
    std::string utf8 = "\xEF\xBB\xBF";
    for (char c : latin1) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        utf8 += c;
      } else {
        // Each byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 then 0xA9.
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return utf8;
  }
  bool bigEndian = kind == 8;
  // The byte-order mark for the chosen order.
  std::string utf16 = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) {
    char zero = '\0';
    // Each Latin-1 byte becomes a 16-bit unit with a zero high byte, placed first for big-endian
    // and second for little-endian.
    utf16 += bigEndian ? zero : c;
    utf16 += bigEndian ? c : zero;
  }
  // Drops the last byte; with empty text this cuts the mark, which is always present, so pop_back
  // never meets an empty string.
  if (chance(random, 0.05)) utf16.pop_back();  // an odd number of bytes
  return utf16;
}

std::string randomTextFile(Random& random, const std::string& text) {
  std::string bytes = encodeText(random, text);
  // Mutation comes after encoding, so it can break a UTF-8 sequence or the mark itself.
  if (chance(random, 0.3)) mutate(random, bytes, between(random, 1, 6));
  return bytes;
}

// An object file that may carry request text, with its headers sometimes
// broken in the fields the reader trusts least.
std::string objectFile(Random& random) {
  // The request is drawn first, so every object file spends the same leading draws.
  std::string request = requestText(random);
  std::vector<TestSection> sections = {{"__TEXT", "__text", std::string("\xc3", 1), 0, 1}};
  // The request section is named __services or __request with equal chance.
  const char* sectionName = chance(random, 0.5) ? "__services" : "__request";
  if (chance(random, 0.85)) sections.push_back({"__ICON", sectionName, request, 0, chance(random, 0.05) ? 8u : 1u});
  // One file in ten gets a second __request section with a text of its own.
  if (chance(random, 0.1)) {
    std::string second = requestText(random);
    sections.push_back({"__ICON", "__request", second, chance(random, 0.3) ? 1u : 0u, 1});
  }
  // Width and byte order are drawn for every kind, even kind 0 which does not use them.
  bool wide = chance(random, 0.5);
  bool bigEndian = chance(random, 0.3);
  std::string bytes;
  // Offsets and widths of header words that the corruption below may overwrite with extreme
  // values.
  std::vector<std::pair<std::size_t, std::size_t>> fields;  // offset, width
  // Kind 0 is a ready-made ELF, 1 a built ELF, 2 and 3 a Mach-O, and 4 a Mach-O wrapped in a
  // universal file.
  int kind = between(random, 0, 4);
  if (kind == 0) {
    // No fields are recorded for this kind, so only byte mutation can damage it.
    bytes = elfWithSections(request);
  } else if (kind == 1) {
    TestELF elf = buildELF(wide, bigEndian, sections);
    bytes = elf.bytes;
    std::size_t width = wide ? 8 : 4;
    // The ELF header's section-table offset, section count, name-table index and entry size; the
    // last three are two bytes wide.
    fields = {{elf.shoffAt, width}, {elf.shnumAt, 2}, {elf.shstrndxAt, 2}, {elf.shentsizeAt, 2}};
    for (std::size_t i = 1; i <= sections.size(); ++i) {
      fields.push_back({elf.headerAt(i) + elf.offsetField(), width});
      fields.push_back({elf.headerAt(i) + elf.sizeField(), width});
      // Section headers 1 through the number of built sections get their offset, size and first
      // four-byte word recorded.
      fields.push_back({elf.headerAt(i), 4});
    }
  } else {
    // A fixed CPU type four times in five; otherwise a small drawn number.
    uint32_t cpu = chance(random, 0.8) ? 0x01000007u : static_cast<uint32_t>(between(random, 0, 20));
    TestMachO machO = buildMachO(wide, bigEndian, sections, cpu);
    bytes = machO.bytes;
    std::size_t width = wide ? 8 : 4;
    // The load-command count and size, the section count, and the second word of the first segment
    // command.
    fields = {{machO.ncmdsAt, 4}, {machO.sizeofcmdsAt, 4}, {machO.nsectsAt(), 4}, {machO.firstSegmentAt + 4, 4}};
    for (std::size_t i = 0; i < sections.size(); ++i) {
      // Section headers follow the first one at sectionSize steps.
      std::size_t section = machO.firstSectionAt + i * machO.sectionSize;
      fields.push_back({section + machO.sectionSizeField(), width});
      fields.push_back({section + machO.sectionOffsetField(), 4});
    }
    if (kind == 4) {
      // Both slices hold the same Mach-O bytes under two CPU types differing in the lowest bit.
      std::vector<std::pair<uint32_t, std::string>> slices = {{cpu ^ 1, machO.bytes}, {cpu, bytes}};
      bytes = buildUniversal(chance(random, 0.3), slices);
      // The inner header offsets no longer hold within the wrapper, so only words of the wrapper's
      // header are recorded.
      fields = {{8, 4}, {12, 4}, {16, 4}, {28, 4}, {32, 4}, {36, 4}};
    }
  }
  if (chance(random, 0.5)) {
    for (int i = between(random, 1, 4); i > 0; --i) {
      // Seven in ten changes overwrite a recorded field; the rest, and any change when none is
      // recorded, mutate one byte.
      if (!fields.empty() && chance(random, 0.7)) {
        auto [at, width] = pickFrom(random, fields);
        // An earlier mutation may have shortened the bytes past the field.
        if (at + width > bytes.size()) continue;
        // Zero, one, the largest 32-bit and signed 32-bit values, the file length and its
        // neighbours, the largest 64-bit value, or a small random number.
        const uint64_t extremes[] = {0,
                                     1,
                                     0xFFFFFFFFull,
                                     0x7FFFFFFFull,
                                     bytes.size(),
                                     bytes.size() + 1,
                                     bytes.size() - 1,
                                     0xFFFFFFFFFFFFFFFFull,
                                     static_cast<uint64_t>(between(random, 0, 4096))};
        putWord(bytes, at, pick(random, extremes), width, bigEndian);
      } else {
        mutate(random, bytes, 1);
      }
    }
  }
  return bytes;
}

// Six kinds: a shell script, a ready-made ELF, an object file, a lone "#", random bytes, or four
// bytes of ELF magic with nothing after.
std::string executableFile(Random& random) {
  switch (between(random, 0, 5)) {
    case 0:
      return "#!/bin/sh\nexit 0\n";
    case 1:
      return elfWithSections();
    case 2:
      return objectFile(random);
    case 3:
      return "#";
    case 4:
      return randomBytes(random, between(random, 0, 64));
    default:
      // The literal is split because "\x7fELF" would read the following E as part of the hex
      // escape.
      return std::string(
          "\x7f"
          "ELF",
          4);
  }
}

const char* const stems[] = {"Mail", "Open", "Tool", "a", "Services", "x y", "\xfcn\xef", "Spell", "Print"};
const char* const extensions[] = {".app",     ".service", ".services", ".plist", "",         "",  ".lproj",
                                  ".strings", ".exe",     ".txt",      ".APP",   ".app.app", ".o"};
// Prefixes of names the run keeps for its own files; randomName renames any name that starts with
// one.
const char* const reserved[] = {".lock", ".cache_4_0", ".applist"};

// Masks with and without owner write and read.
const int umasks[] = {0, 022, 077, 0222, 0277};

// Case 0 is 1 to 40 random bytes, 1 a name close to the usual 255-byte limit, 2 a hidden name, and
// cases 3 to 9 a stem, a digit and an extension, so names repeat.
std::string randomName(Random& random) {
  std::string name;
  switch (between(random, 0, 9)) {
    case 0:
      for (int i = between(random, 1, 40); i > 0; --i) {
        char c = static_cast<char>(between(random, 1, 255));
        // Bytes start at 1 and slashes become underscores, so the name never holds NUL or a path
        // separator.
        name += c == '/' ? '_' : c;
      }
      break;
    case 1:
      // At most 245 bytes plus the longest extension, ".services" at 9, gives 254.
      name = std::string(static_cast<std::size_t>(between(random, 200, 245)), 'n');
      name += pick(random, extensions);
      break;
    case 2:
      name = "." + std::string(pick(random, stems));
      name += pick(random, extensions);
      break;
    default:
      name = pick(random, stems);
      name += std::to_string(between(random, 0, 3));
      name += pick(random, extensions);
  }
  // Random bytes can form "." or "..", which name existing directories.
  if (name == "." || name == "..") name = "dot";
  for (const char* r : reserved) {
    // For example ".cache_4_0x" becomes "not.cache_4_0x"; the new name starts with "not" and
    // matches no other prefix.
    if (name.rfind(r, 0) == 0) name = "not" + name;  // the run's own files are not for the tree to break
  }
  return name;
}

// Builds a seeded random tree of service providers under a TempTree and collects the run's
// arguments, the node count and an umask in result_.
class Builder {
 public:
  // huge_ is seeded from the bitwise complement of the seed, so its stream differs from random_'s.
  Builder(const TempTree& tree, uint64_t seed) : tree_(tree), random_(seed), huge_(~seed) {}

  HostileTree build() {
    // Creates an empty file at the cache path; the path is made relative by cutting off the tree's
    // path and its slash, so cachePath must lie inside it.
    tree_.write(tree_.cachePath().substr(tree_.path().size() + 1), "");
    // The four standard service directories come first; extra directories are appended and also
    // passed as arguments.
    std::vector<std::string> directories = {tree_.servicesDir(), tree_.home() + "/Library/Services",
                                            tree_.root() + "/LocalLibrary/Services",
                                            tree_.root() + "/TarnLibrary/Services"};
    for (int i = between(random_, 0, 2); i > 0; --i) {
      std::string extra = tree_.path() + "/extra" + std::to_string(i);
      directories.push_back(extra);
      result_.arguments.push_back(extra);
    }
    // A directory argument that is never created, one time in ten.
    if (chance(random_, 0.1)) result_.arguments.push_back(tree_.path() + "/missing");
    if (chance(random_, 0.1)) result_.arguments.push_back("-vd");
    for (const std::string& directory : directories) {
      // The chance is drawn for every directory, so skipping one still spends the same draws
      // before the next.
      if (chance(random_, 0.1)) continue;  // this one does not exist
      fs::create_directories(directory);
      for (int i = between(random_, 0, 6); i > 0; --i) addProvider(directory);
    }
    // The application list and lock come after the providers so that they can name created paths.
    if (chance(random_, 0.3)) writeApplicationList();
    if (chance(random_, 0.3)) leaveStaleLock();
    if (chance(random_, 0.2)) result_.umask = pick(random_, umasks);
    return result_;
  }

 private:
  // Writes bytes to a fresh file, then sets mode; the file is recorded in created_ and counted
  // only if it could be opened.
  void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    // A name drawn twice may be a pipe by now: never open one.
    fs::remove(path, ignored);
    // O_EXCL with O_NOFOLLOW makes open fail rather than write through a symlink or into an
    // existing node; the final mode is set by chmod after writing.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    // Open fails when a parent is a file, pipe or link left by an earlier draw; the file is then
    // skipped.
    if (fd < 0) return;
    // Loops over partial writes and stops at the first error or zero-length write.
    for (std::size_t at = 0; at < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // Now and then a file far larger than any the run reads whole: what it
    // begins with, then a hole up to 8 TiB.
    if (chance(huge_, 0.02) && ::ftruncate(fd, static_cast<off_t>(kEightTebibytes)) != 0) {
      // a file system without room for the hole keeps the small file
    }
    ::close(fd);
    ::chmod(path.c_str(), mode);
    created_.push_back(path);
    ++result_.nodes;
  }

  void makeLinkOrPipe(const std::string& path) {
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    // Kind 0 is a pipe; 1 a link to its own name, a loop; 2 the parent; 3 a dangling target; 4 and
    // 5 an earlier created path.
    int kind = between(random_, 0, 5);
    if (kind == 0) {
      ::mkfifo(path.c_str(), 0755);
    } else {
      std::string target;
      if (kind == 1) target = fs::path(path).filename().string();  // a loop
      if (kind == 2) target = "..";
      if (kind == 3) target = tree_.path() + "/nowhere";
      if (kind >= 4 && !created_.empty()) {
        target = pickFrom(random_, created_);
      }
      // Kinds 4 and 5 with nothing created yet fall back to a link to ".".
      if (target.empty()) target = ".";
      fs::create_symlink(target, path, ignored);
    }
    // Recorded even when the link or pipe could not be made, so later picks may name a missing
    // path.
    created_.push_back(path);
    ++result_.nodes;
  }

  void addBundle(const std::string& bundle) {
    std::string name = fs::path(bundle).filename().string();
    // The executable's name is the bundle name up to its last dot, "Mail2.app" giving "Mail2"; a
    // name without a dot is kept whole.
    std::string executable = name.substr(0, name.rfind('.'));
    if (chance(random_, 0.8)) {
      // Info.plist at the top of the bundle or under Resources.
      std::string info = chance(random_, 0.8) ? "/Info.plist" : "/Resources/Info.plist";
      writeFile(bundle + info, randomTextFile(random_, servicesPropertyList(random_)));
    }
    if (chance(random_, 0.3)) writeFile(bundle + "/services", randomTextFile(random_, requestText(random_)));
    if (chance(random_, 0.6)) {
      // The executable is sometimes named with ".exe", which a lookup by bundle name would not
      // find.
      std::string path = bundle + "/" + executable + (chance(random_, 0.2) ? ".exe" : "");
      if (chance(random_, 0.1)) {
        makeLinkOrPipe(path);
      } else {
        std::string bytes = executableFile(random_);
        writeFile(path, bytes, chance(random_, 0.8) ? 0755 : 0644);
      }
    }
    if (chance(random_, 0.2)) writeFile(bundle + "/bin/helper", executableFile(random_), 0755);
    for (int i = between(random_, 0, 3); i > 0; --i) {
      std::string language = chance(random_, 0.8) ? std::string(pick(random_, languages)) : randomName(random_);
      // One directory in ten uses an upper-case suffix.
      std::string directory = bundle + "/" + language + (chance(random_, 0.9) ? ".lproj" : ".LPROJ");
      std::string strings = directory + "/ServicesMenu.strings";
      // One time in twenty a link or pipe stands where the strings file or its directory would be.
      if (chance(random_, 0.05)) {
        makeLinkOrPipe(chance(random_, 0.5) ? strings : directory);
      } else {
        writeFile(strings, randomTextFile(random_, stringsFile(random_)));
      }
    }
    // One bundle in ten gets a stray link or pipe under a random name.
    if (chance(random_, 0.1)) makeLinkOrPipe(bundle + "/" + randomName(random_));
  }

  void addProvider(const std::string& directory) {
    std::string path = directory + "/" + randomName(random_);
    // Caps the path length; randomName's names stay short enough that this only matters for long
    // directory paths.
    if (path.size() > 1100) path = directory + "/short";
    // Cases 0 to 2 make a bundle, 3 a property list, 4 a request text, 5 an object file, 6 random
    // bytes, 7 a link or pipe, 8 a directory with a plist inside, 9 an empty file.
    switch (between(random_, 0, 9)) {
      case 0:
      case 1:
      case 2: {
        std::string extension = chance(random_, 0.5) ? ".app" : ".service";
        // The extension is only added to paths shorter than 250, and then seven times in ten.
        if (path.size() < 250 && chance(random_, 0.7)) path += extension;
        addBundle(path);
        break;
      }
      case 3:
        writeFile(path, randomTextFile(random_, servicesPropertyList(random_)));
        break;
      case 4:
        writeFile(path, randomTextFile(random_, requestText(random_)));
        break;
      case 5:
        writeFile(path, objectFile(random_), 0755);
        break;
      case 6:
        writeFile(path, randomBytes(random_, between(random_, 0, 300)));
        break;
      case 7:
        makeLinkOrPipe(path);
        break;
      case 8:
        // Written plain, neither encoded nor mutated.
        writeFile(path + "/Inner.plist", servicesPropertyList(random_));
        break;  // never looked into
      default:
        writeFile(path, "");
        break;
    }
  }

  // What a run that died long ago, or anything else, left at the lock path:
  // judged on itself, it is stale and taken over.
  void leaveStaleLock() {
    // Gives the lock path one of seven kinds of node, then ages it by a drawn amount of at least
    // 61.
    std::string lock = tree_.lockPath();
    // The services directory may have been skipped in build, and the lock needs it to exist.
    fs::create_directories(tree_.servicesDir());
    switch (between(random_, 0, 6)) {
      case 0:
        writeFile(lock, "");
        break;
      case 1:
        writeFile(lock, randomBytes(random_, between(random_, 1, 300)));
        break;
      case 2:
        fs::create_symlink(tree_.path() + "/nowhere", lock);
        break;
      case 3:
        // A relative link named after the lock file itself.
        fs::create_symlink(".lock", lock);
        break;
      case 4:
        // A link to an earlier created path, or to the tree root if none exists.
        fs::create_symlink(created_.empty() ? tree_.path() : pickFrom(random_, created_), lock);
        break;
      case 5:
        ::mkfifo(lock.c_str(), 0644);
        break;
      default:
        fs::create_directory(lock);
        break;
    }
    // Every kind is aged, directories and pipes too, so no lock is fresh.
    ageFile(lock, between(random_, 61, 1000000));
  }

  // Writes zero to six NUL-terminated names to the application list, some doubled into an empty
  // name and the last sometimes unterminated.
  void writeApplicationList() {
    std::string list;
    for (int i = between(random_, 0, 6); i > 0; --i) {
      int kind = between(random_, 0, 5);
      // With nothing created yet, kinds 0 to 2 fall through to the relative path at the end.
      if (kind <= 2 && !created_.empty()) {
        std::string path = pickFrom(random_, created_);
        // The bundle rather than its file, now and then.
        if (kind == 1) path = fs::path(path).parent_path().string();
        list += path;
      } else if (kind == 3) {
        // A path of over 1000 bytes.
        list += tree_.path() + "/" + std::string(static_cast<std::size_t>(between(random_, 1000, 1100)), 'l');
      } else if (kind == 4) {
        // Random bytes may themselves hold NULs and so split into several names.
        list += randomBytes(random_, between(random_, 0, 30));
      } else {
        list += "relative/Tool.app";
      }
      list += '\0';
      if (chance(random_, 0.1)) list += '\0';
    }
    // If the last name had a doubled NUL, one still terminates it.
    if (chance(random_, 0.2) && !list.empty()) list.pop_back();  // the last name without its NUL
    // Goes through writeFile, so this list can also be made huge.
    writeFile(tree_.appListPath(), list);
  }

  // Held by reference: the TempTree must outlive the Builder.
  const TempTree& tree_;
  Random random_;
  // Drawn only from writeFile, once per opened file.
  Random huge_;  // a stream of its own: which files are huge leaves the rest of a seed's tree as it was
  HostileTree result_;
  // Paths of files, links and pipes made so far, used as link targets, lock targets and list
  // entries.
  std::vector<std::string> created_;
};

}  // namespace

// A fresh Builder per call, so the same seed in a tree of the same layout builds the same nodes.
HostileTree buildHostileTree(const TempTree& tree, uint64_t seed) { return Builder(tree, seed).build(); }
