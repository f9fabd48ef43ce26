#include "cache_image_check.h"

#include <map>
#include <utility>

uint32_t be32At(const std::vector<uint8_t>& file, std::size_t offset) {
  return static_cast<uint32_t>(file.at(offset)) << 24 | static_cast<uint32_t>(file.at(offset + 1)) << 16 |
         static_cast<uint32_t>(file.at(offset + 2)) << 8 | file.at(offset + 3);
}

uint16_t be16At(const std::vector<uint8_t>& file, std::size_t offset) {
  return static_cast<uint16_t>(file.at(offset) << 8 | file.at(offset + 1));
}

ImageBytes& ImageBytes::u32(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return *this;
}

ImageBytes& ImageBytes::u16(uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
  return *this;
}

ImageBytes& ImageBytes::strings(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  return *this;
}

ImageBytes& ImageBytes::zeros(std::size_t count) {
  bytes.insert(bytes.end(), count, 0);
  return *this;
}

std::string cacheImageProblem(const std::vector<uint8_t>& file) {
  if (file.empty()) return "";
  if (file.size() < 44) return "short header";
  const uint32_t version = be32At(file, 0), count = be32At(file, 4), entrySize = be32At(file, 8),
                 entriesOffset = be32At(file, 12), stringsSize = be32At(file, 16), stringsOffset = be32At(file, 20),
                 listWords = be32At(file, 24), listsOffset = be32At(file, 28), headCount = be32At(file, 32),
                 headsOffset = be32At(file, 36), reserved = be32At(file, 40);
  if (version != 3 || entrySize != 48 || entriesOffset != 44 || reserved != 0) return "header constants";
  if (count == 0 || count > 32767) return "entry count";
  if (stringsOffset != 44 + 48 * count) return "strings offset";
  if (stringsSize == 0 || static_cast<uint64_t>(stringsOffset) + stringsSize > file.size()) return "strings size";
  if (file[stringsOffset] != 0 || file[stringsOffset + stringsSize - 1] != 0) return "string area ends";
  if (listsOffset != ((stringsOffset + stringsSize + 3) & ~3u)) return "lists offset";
  for (uint32_t i = stringsOffset + stringsSize; i < listsOffset; ++i) {
    if (file[i] != 0) return "padding";
  }
  if (listWords < 3 || listWords > 65535) return "list words";
  if (file.size() != static_cast<uint64_t>(listsOffset) + 4 * static_cast<uint64_t>(listWords)) return "file size";
  auto word = [&](uint32_t index) { return be32At(file, listsOffset + 4 * index); };
  if (word(0) != 0 || word(listWords - 1) != 0) return "list area ends";
  if (headCount == 0 || headCount > count || headsOffset != listsOffset + 4 * (listWords - headCount - 1)) {
    return "heads";
  }

  std::vector<bool> stringStart(stringsSize, false);
  stringStart[0] = true;
  for (uint32_t i = 1; i < stringsSize; ++i) stringStart[i] = file[stringsOffset + i - 1] == 0;

  std::vector<uint32_t> heads;
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> groupOfTypes;
  std::map<uint32_t, uint32_t> predecessor;
  for (uint32_t number = 1; number <= count; ++number) {
    const std::size_t at = entriesOffset + (number - 1) * 48;
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 40u}) {
      uint32_t offset = be32At(file, at + field);
      if (offset >= stringsSize || !stringStart[offset]) return "string field of entry " + std::to_string(number);
    }
    for (std::size_t field : {20u, 22u, 24u, 26u, 44u, 46u}) {
      if (be16At(file, at + field) >= listWords - headCount - 1) return "list field of entry " + std::to_string(number);
    }
    const uint16_t send = be16At(file, at + 20), ret = be16At(file, at + 22);
    const uint16_t isHead = be16At(file, at + 32), head = be16At(file, at + 36), flags = be16At(file, at + 38);
    const int16_t next = static_cast<int16_t>(be16At(file, at + 34));
    if (flags & ~0x7Eu) return "flags of entry " + std::to_string(number);
    auto group = groupOfTypes.find({send, ret});
    if (isHead) {
      if (group != groupOfTypes.end() || head != groupOfTypes.size()) return "head of entry " + std::to_string(number);
      groupOfTypes[{send, ret}] = head;
      heads.push_back(number);
    } else if (group == groupOfTypes.end() || group->second != head || !predecessor.count(number)) {
      return "group of entry " + std::to_string(number);
    }
    if (next != 0) {
      if (next <= static_cast<int32_t>(number) || next > static_cast<int32_t>(count)) return "next of entry";
      predecessor[static_cast<uint32_t>(next)] = number;
    }
  }
  if (heads.size() != headCount) return "head count";
  for (uint32_t i = 0; i < headCount; ++i) {
    if (word(listWords - headCount - 1 + i) != heads[i]) return "heads list";
  }
  return "";
}
