// SPDX-License-Identifier: MIT
#include "driver/verbose_dump.h"

#include <cstdio>
#include <cstring>

#include "driver/cache_image.h"

namespace {

// The first flag found decides the label, checked in the order spell checker, filter, print
// filter. So flags holding both flagFilter and flagPrintFilter are labelled "Filter", and none of
// the three gives "Message".
const char* kindLabel(uint16_t flags) {
  if (flags & flagSpellChecker) return "Spell Checker";
  if (flags & flagFilter) return "Filter";
  if (flags & flagPrintFilter) return "Print Filter";
  return "Message";
}

// "<offset> string" of one string field, on a line of its own.
void printStringField(const char* label, uint32_t offset, const char* strings) {
  // An offset of 0 marks an unset field, and its line is left out. Any other offset is printed in
  // angle brackets and then used as an index into strings for the text.
  if (offset != 0) std::printf("\n%s: <%d> %s", label, static_cast<int>(offset), strings + offset);
}

void printListField(const char* label, uint16_t index, const char* strings, const uint32_t* lists, bool allStrings) {
  // A list index of 0 means the entry has no such list, so neither the label nor a line is
  // printed.
  if (index == 0) return;
  std::printf("\n%s: ", label);
  istrings(index, strings, lists, allStrings);
}

}  // namespace

void printRMData(const void* image) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  TRRMHeader header;
  // The header is copied out of the image. The heads, strings, lists and entries are then found at
  // the header's offsets, counted from the image's first byte.
  std::memcpy(&header, bytes, sizeof header);
  std::printf("Number of entries: %d\n", header.entryCount);
  std::printf("Head count: %d, heads:", header.headCount);
  const auto* heads = reinterpret_cast<const uint32_t*>(bytes + header.headsOffset);
  for (int32_t i = 0; i < header.headCount; ++i) std::printf(" %d", static_cast<int>(heads[i]));
  std::printf("\n\n");
  const auto* strings = reinterpret_cast<const char*>(bytes + header.stringsOffset);
  const auto* lists = reinterpret_cast<const uint32_t*>(bytes + header.listsOffset);
  // Entries are numbered from 1 and laid out entrySize bytes apart, so entry n starts at
  // entriesOffset + (n - 1) * entrySize. With entrySize 64, entry 3 starts 128 bytes after
  // entriesOffset.
  for (int32_t number = 1; number <= header.entryCount; ++number) {
    const auto* entry = reinterpret_cast<const TRRMEntry*>(bytes + header.entriesOffset +
                                                           static_cast<std::size_t>(number - 1) * header.entrySize);
    printEntry(entry, number, strings, lists);
  }
}

void printEntry(const TRRMEntry* entry, int number, const char* strings, const uint32_t* lists) {
  const bool spellChecker = entry->flags & flagSpellChecker;
  std::printf("%s", kindLabel(entry->flags));
  std::printf(" #%d: <%d> %s", number, static_cast<int>(entry->message), strings + entry->message);
  printStringField("Port", entry->port, strings);
  printStringField("Provider", entry->provider, strings);
  printStringField("Path", entry->path, strings);
  printStringField("User Data", entry->userData, strings);
  printStringField("Host", entry->host, strings);
  // A spell checker's first list holds languages, so only its label changes. The two
  // key-equivalent lists pair a string with a character, which is why they pass allStrings false.
  printListField(spellChecker ? "Language(s)" : "Send Type(s)", entry->sendTypes, strings, lists, true);
  printListField("Return Type(s)", entry->returnTypes, strings, lists, true);
  printListField("Menu Item(s)", entry->menuItems, strings, lists, true);
  printListField("Key Equivalent(s)", entry->keyEquivalents, strings, lists, false);
  printListField("Encoded Menu Entries(s)", entry->encodedMenuItems, strings, lists, true);
  printListField("Encoded Key Equivalents(s)", entry->encodedKeyEquivalents, strings, lists, false);
  // The line needs both flags: flagDeviceDependent without flagPrintFilter prints nothing,
  // whatever the label.
  if ((entry->flags & flagDeviceDependent) && (entry->flags & flagPrintFilter)) std::printf("\nDevice Dependent: YES");
  if (entry->timeout != 0) std::printf("\nTimeout: %d", entry->timeout);
  // head is narrowed to int16_t before printing, so a stored 0xFFFF prints as -1.
  std::printf("\nisHead: %s\nNext: %d\nHead: %d\n\n", entry->isHead ? "YES" : "NO", static_cast<int>(entry->next),
              static_cast<int>(static_cast<int16_t>(entry->head)));
}

// Walks lists from index up to the next 0 word. The first element is preceded by "(index)". When
// allStrings is false, every second word prints as the character in its low byte. An index whose
// word is already 0 prints nothing.
void istrings(uint32_t index, const char* strings, const uint32_t* lists, bool allStrings) {
  bool first = true;
  bool stringTurn = true;
  for (uint32_t i = index; lists[i] != 0; ++i) {
    uint32_t word = lists[i];
    if (allStrings || stringTurn) {
      if (first) {
        std::printf("(%d) <%d> %s", static_cast<int>(i), static_cast<int>(word), strings + word);
      } else {
        std::printf(", <%d> %s", static_cast<int>(word), strings + word);
      }
      first = false;
    } else {
      std::printf(", %c", static_cast<char>(word & 0xFF));
    }
    // stringTurn flips on every word, so allStrings decides only whether the off turns print as
    // strings or as characters.
    stringTurn = !stringTurn;
  }
}
