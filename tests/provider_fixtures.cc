#include "provider_fixtures.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "driver/cache_check.h"

void addBundleProvider(const TempTree& tree, const std::string& directory, int index) {
  std::string n = std::to_string(index);
  tree.write(directory + "/Provider" + n + ".app/Info.plist",
             "{\n  TPServices = (\n    {\n      TPMessage = service" + n + ";\n      TPPortName = Port" + n +
                 ";\n      TPSendTypes = (TPStringPboardType, \"Type" + std::to_string(index % 3) +
                 "\");\n      TPMenuItem = { default = \"Item " + n + "\"; };\n    }\n  );\n}\n");
}

void addBundleProviders(const TempTree& tree, int first, int last) {
  for (int i = first; i < last; ++i) addBundleProvider(tree, "home/Library/Services", i);
}

std::string readValidCache(const TempTree& tree) {
  std::string cache = readFile(tree.cachePath());
  std::optional<CacheProblem> problem =
      checkCacheImage(std::span(reinterpret_cast<const uint8_t*>(cache.data()), cache.size()));
  EXPECT_FALSE(problem.has_value()) << problem->rule << " at byte " << problem->offset;
  return cache;
}

DecodedCache decodedCache(const TempTree& tree) {
  std::string cache = readValidCache(tree);
  return decodeCache(std::span(reinterpret_cast<const uint8_t*>(cache.data()), cache.size()));
}

namespace {

void appendLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string elfWithSections(const std::string& servicesText) {
  struct Section {
    std::string name;
    std::string data;
    uint32_t type;
  };
  std::vector<Section> sections = {{".text", std::string("\xc3", 1), 1}};
  if (!servicesText.empty()) sections.push_back({"__services", servicesText, 1});
  std::string names("\0", 1);
  for (const Section& s : sections) names += s.name + '\0';
  names += std::string(".shstrtab") + '\0';
  sections.push_back({".shstrtab", names, 3});

  std::string body(64, '\0');
  std::vector<std::pair<uint64_t, uint64_t>> placed;  // offset, size
  for (const Section& s : sections) {
    placed.emplace_back(body.size(), s.data.size());
    body += s.data;
  }
  while (body.size() % 8) body += '\0';
  uint64_t sectionHeaders = body.size();
  body.append(64, '\0');  // the null section
  uint32_t nameOffset = 1;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::string header;
    appendLittle(header, nameOffset, 4);
    appendLittle(header, sections[i].type, 4);
    appendLittle(header, 6, 8);  // flags
    appendLittle(header, 0, 8);  // address
    appendLittle(header, placed[i].first, 8);
    appendLittle(header, placed[i].second, 8);
    appendLittle(header, 0, 8);  // link, info
    appendLittle(header, 1, 8);  // alignment
    appendLittle(header, 0, 8);  // entry size
    body += header;
    nameOffset += static_cast<uint32_t>(sections[i].name.size() + 1);
  }
  std::string elf = std::string("\x7f" "ELF", 4) + '\x02' + '\x01' + '\x01' + std::string(9, '\0');
  appendLittle(elf, 2, 2);    // executable
  appendLittle(elf, 62, 2);   // x86-64
  appendLittle(elf, 1, 4);
  appendLittle(elf, 0, 8);    // entry
  appendLittle(elf, 0, 8);    // program headers
  appendLittle(elf, sectionHeaders, 8);
  appendLittle(elf, 0, 4);
  appendLittle(elf, 64, 2);   // header size
  appendLittle(elf, 0, 2);
  appendLittle(elf, 0, 2);
  appendLittle(elf, 64, 2);   // section header size
  appendLittle(elf, sections.size() + 1, 2);
  appendLittle(elf, sections.size(), 2);  // names section index
  body.replace(0, 64, elf);
  return body;
}
