// SPDX-License-Identifier: MIT
// Writes the object-file fuzzing seeds into the directory given: small valid
// Mach-O, universal and ELF files, each with a "__services" section (named
// "section-..."), and a few that hold none ("none-...").
#include <cstdio>
#include <fstream>
#include <string>

#include "object_file_builder.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when this statement ends; binary
// keeps the bytes as given, and trunc replaces a seed of the same name left by an earlier run.
void write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the directory, is accepted; anything else prints the usage and exits
  // with status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  // Each section is segment, section name and contents; the `__request` section sits beside
  // `__services` as one with another name, and `__bss` carries the same 0x1 that the
  // none-zero-fill seed gives its `__services` section.
  const std::vector<TestSection> machO = {{"__TEXT", "__text", "\x55\xC3"},
                                          {"__DATA", "__bss", std::string(16, '\0'), 0x1},
                                          {"__ICON", "__request", "Message: a\n"},
                                          {"__ICON", "__services", "Message: b\nPort: P\n"}};
  // ELF sections have no segment name; `.bss` takes the same 0 and 8 that the none-no-bits seed
  // gives its `__services` section.
  const std::vector<TestSection> elf = {{"", ".text", "\x55\xC3"},
                                        {"", ".bss", std::string(16, '\0'), 0, 8},
                                        {"", "__services", "Message: b\nPort: P\n"}};
  // Each name follows the two flags: the first chooses 64-bit, the second big-endian.
  write(dir, "section-macho32-little", buildMachO(false, false, machO).bytes);
  write(dir, "section-macho32-big", buildMachO(false, true, machO).bytes);
  write(dir, "section-macho64-little", buildMachO(true, false, machO).bytes);
  write(dir, "section-macho64-big", buildMachO(true, true, machO).bytes);
  // Two slices of different forms; the 18 that keys the first slice is also passed to `buildMachO`
  // for that slice.
  write(dir, "section-universal",
        buildUniversal(false, {{18, buildMachO(false, true, machO, 18).bytes},
                               {0x01000007, buildMachO(true, false, machO).bytes}}));
  // The 64-bit universal form, with a single slice.
  write(dir, "section-universal64", buildUniversal(true, {{0x01000007, buildMachO(true, false, machO).bytes}}));
  write(dir, "section-elf32-little", buildELF(false, false, elf).bytes);
  write(dir, "section-elf32-big", buildELF(false, true, elf).bytes);
  write(dir, "section-elf64-little", buildELF(true, false, elf).bytes);
  write(dir, "section-elf64-big", buildELF(true, true, elf).bytes);
  write(dir, "none-zero-fill", buildMachO(true, false, {{"__ICON", "__services", "x", 0x1}}).bytes);
  write(dir, "none-no-bits", buildELF(true, false, {{"", "__services", "x", 0, 8}}).bytes);
  // Plain text, not an object file, even though it reads like the contents of a `__services`
  // section.
  write(dir, "none-text", "Message: c\nPort: Q\n");
  return 0;
}
