// SPDX-License-Identifier: MIT
// The service cache file as it is stored: the header, the 48-byte entry
// record and the flag bits, with the big-endian accessors that every reader
// and writer of the file shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t cacheFormatVersion = 3;
inline constexpr uint32_t cacheHeaderSize = 44;
inline constexpr uint32_t cacheEntrySize = 48;
/// The next field is a signed 16-bit entry number.
inline constexpr int32_t cacheMaxEntries = 32767;
/// List fields are 16-bit word indices; the heads list counts too.
inline constexpr uint32_t cacheMaxListWords = 65535;

/// The header: eleven 32-bit words. Offsets count bytes from the start of
/// the file; the heads list is the last list of the list area.
struct TRRMHeader {
  uint32_t version;
  int32_t entryCount;
  uint32_t entrySize;
  uint32_t entriesOffset;
  uint32_t stringsSize;
  uint32_t stringsOffset;
  uint32_t listWords;
  uint32_t listsOffset;
  int32_t headCount;
  uint32_t headsOffset;  // the first entry number of the heads list
  uint32_t reserved;
};
static_assert(sizeof(TRRMHeader) == cacheHeaderSize);

/// Byte offsets of the header's words.
namespace headerAt {
inline constexpr std::size_t version = 0, entryCount = 4, entrySize = 8, entriesOffset = 12, stringsSize = 16,
                             stringsOffset = 20, listWords = 24, listsOffset = 28, headCount = 32, headsOffset = 36,
                             reserved = 40;
}

/// Byte offsets of an entry record's fields. String fields are 32-bit
/// offsets into the string area, list fields 16-bit word indices into the
/// list area; 0 means none in both.
namespace entryAt {
inline constexpr std::size_t message = 0, port = 4, path = 8, userData = 12, host = 16, sendTypes = 20,
                             returnTypes = 22, menuItems = 24, keyEquivalents = 26, timeout = 28, isHead = 32,
                             next = 34, head = 36, flags = 38, provider = 40, encodedMenuItems = 44,
                             encodedKeyEquivalents = 46;
}

/// The record as runs of equally wide numbers, in order: what a byte-order
/// conversion walks. Records of format version 2 and older end before the
/// runs marked newerThan2.
struct EntryNumberRun {
  std::size_t offset;
  std::size_t width;  // 2 or 4 bytes
  std::size_t count;
  bool newerThan2;
};
inline constexpr EntryNumberRun entryNumberRuns[] = {
    {entryAt::message, 4, 5, false},          // message, port, path, userData, host
    {entryAt::sendTypes, 2, 4, false},        // sendTypes, returnTypes, menuItems, keyEquivalents
    {entryAt::timeout, 4, 1, false},          // timeout
    {entryAt::isHead, 2, 4, false},           // isHead, next, head, flags
    {entryAt::provider, 4, 1, true},          // provider
    {entryAt::encodedMenuItems, 2, 2, true},  // encodedMenuItems, encodedKeyEquivalents
};

/// The flags field's bits. 0x02 means "do not activate the provider" for a
/// message and "device dependent" for a print filter.
enum : uint16_t {
  flagNoActivate = 0x02,
  flagDeviceDependent = 0x02,
  flagNoDeactivate = 0x04,
  flagFilter = 0x08,
  flagSpellChecker = 0x10,
  flagPrintFilter = 0x20,
  flagFromPropertyList = 0x40,
};
inline constexpr uint16_t knownEntryFlags =
    flagNoActivate | flagNoDeactivate | flagFilter | flagSpellChecker | flagPrintFilter | flagFromPropertyList;

/// Numbers as the file stores them: big-endian, read byte by byte so that
/// neither alignment nor this machine's order matters. The caller has
/// checked that the bytes are there.
inline uint32_t readBigEndian32(std::span<const uint8_t> bytes, std::size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

inline uint16_t readBigEndian16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
