#!/usr/bin/env python3
"""Writes a deterministic provider tree for benchmarks.

usage: gen_tree.py OUT N [SEED]

OUT/home is the HOME and OUT/root the TARN_ROOT of the run; the N providers
are spread over the four search directories: application bundles with an
Info.plist of 1 to 5 services and lproj translations, plain property-list
files, request-text files, ".service" bundles with a "services" file, and
ELF tools with a "__services" section.
"""
import os
import random
import struct
import sys

SEARCH_DIRS = [
    "home/.plinth/services",
    "home/Library/Services",
    "root/LocalLibrary/Services",
    "root/TarnLibrary/Services",
]
OLD_TYPES = ["TRAsciiPboardType", "TRRTFPboardType", "TRTIFFPboardType", "TRFilenamePboardType",
             "TRFilenamePboardType:rtf", "TPFilenamesPboardType:tiff", "TRColorPboardType", "TRFontPboardType"]
NEW_TYPES = ["TPStringPboardType", "Tarn TIFF v4.0 pasteboard type", "TPColor pasteboard type",
             "Tarn Rich Text Format v1.0 pasteboard type", "TPFilenamesPboardType", "com.example.type"]
LANGUAGES = ["English", "French", "German", "Italian", "Spanish", "Swedish", "Dutch", "Japanese"]
WORDS = ["Mail", "Paint", "Write", "Grab", "Spell", "Dict", "Convert", "Print", "Search", "Note", "Pack", "Send"]


def elf_with_sections(sections):
    """A minimal little-endian ELF64 file with the named sections."""
    names = b"\0" + b"".join(name.encode() + b"\0" for name, _ in sections) + b".shstrtab\0"
    body = bytearray(b"\0" * 64)
    headers = [struct.pack("<IIQQQQIIQQ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)]
    name_offset = 1
    for name, data in sections + [(".shstrtab", names)]:
        offset = len(body)
        body += data
        headers.append(struct.pack("<IIQQQQIIQQ", name_offset, 1 if name != ".shstrtab" else 3, 6, 0,
                                   offset, len(data), 0, 0, 1, 0))
        name_offset += len(name) + 1
    while len(body) % 8:
        body += b"\0"
    shoff = len(body)
    body += b"".join(headers)
    shnum = len(headers)
    ident = b"\x7fELF" + bytes([2, 1, 1]) + b"\0" * 9
    body[0:64] = ident + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0, 0, shoff, 0, 64, 0, 0, 64, shnum, shnum - 1)
    return bytes(body)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Generator:
    def __init__(self, out, seed):
        self.out = out
        self.rng = random.Random(seed)

    def write(self, path, data, mode=0o644):
        full = os.path.join(self.out, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        os.chmod(full, mode)

    def types(self):
        pool = OLD_TYPES + NEW_TYPES
        return self.rng.sample(pool, self.rng.randint(1, 3))

    def executable(self, path):
        if self.rng.random() < 0.5:
            self.write(path, "#!/bin/sh\nexit 0\n", 0o755)
        else:
            self.write(path, elf_with_sections([(".text", b"\xc3")]), 0o755)

    def service(self, name, index, languages):
        title = f"{name}/Action {index}"
        lines = [f"      TPMessage = action{index};", f"      TPPortName = {name};"]
        lines.append("      TPSendTypes = (" + ", ".join(quote(t) for t in self.types()) + ");")
        if self.rng.random() < 0.6:
            lines.append("      TPReturnTypes = (" + ", ".join(quote(t) for t in self.types()) + ");")
        items = [f"default = {quote(title)};"] + [f"{lang} = {quote(title + ' ' + lang[:2])};"
                                                    for lang in languages[:self.rng.randint(0, 2)]]
        lines.append("      TPMenuItem = { " + " ".join(items) + " };")
        if self.rng.random() < 0.5:
            lines.append(f"      TPKeyEquivalent = {{ default = {chr(65 + index % 26)}; }};")
        if self.rng.random() < 0.3:
            lines.append(f"      TPTimeout = \"{self.rng.randint(1, 60) * 1000}\";")
        return "    {\n" + "\n".join(lines) + "\n    }", title

    def services_plist(self, name, languages, executable=None):
        services, titles = [], []
        for index in range(self.rng.randint(1, 5)):
            text, title = self.service(name, index, languages)
            services.append(text)
            titles.append(title)
        head = f"  TPExecutable = {name};\n" if executable else ""
        return "{\n" + head + "  TPServices = (\n" + ",\n".join(services) + "\n  );\n}\n", titles

    def lproj(self, bundle, languages, titles):
        for lang in languages:
            keys = titles + [f"{t} {other[:2]}" for t in titles for other in languages]
            pairs = "".join(f"{quote(k)} = {quote(k + ' (' + lang + ')')};\n" for k in keys)
            text = "/* translations */\n" + pairs
            if self.rng.random() < 0.3:
                data = b"\xff\xfe" + text.encode("utf-16-le")
            else:
                data = text.encode("latin-1")
            self.write(f"{bundle}/{lang}.lproj/ServicesMenu.strings", data)

    def request_text(self, name):
        entries = []
        for index in range(self.rng.randint(1, 3)):
            entries.append(f"Message: run{index}\nPort: {name}\n" +
                           "".join(f"Send Type: {t}\n" for t in self.types()) +
                           f"Menu Item: {name}/Run {index}\nKey Equivalent: {chr(97 + index)}\n" +
                           f"Executable: {name}\n")
        return "".join(entries)

    def provider(self, i):
        directory = SEARCH_DIRS[i % len(SEARCH_DIRS)]
        name = f"{self.rng.choice(WORDS)}{i}"
        kind = self.rng.random()
        languages = self.rng.sample(LANGUAGES, self.rng.randint(2, 5))
        if kind < 0.5:
            bundle = f"{directory}/{name}.app"
            plist, titles = self.services_plist(name, languages, executable=self.rng.random() < 0.5)
            info = "Resources/Info.plist" if self.rng.random() < 0.5 else "Info.plist"
            self.write(f"{bundle}/{info}", plist)
            self.executable(f"{bundle}/{name}")
            self.lproj(bundle, languages, titles)
        elif kind < 0.65:
            plist, _ = self.services_plist(name, [])
            self.write(f"{directory}/{name}.plist", plist)
        elif kind < 0.8:
            self.write(f"{directory}/{name}", self.request_text(name))
        elif kind < 0.9:
            bundle = f"{directory}/{name}.service"
            self.write(f"{bundle}/services", self.request_text(name))
            self.executable(f"{bundle}/{name}")
        else:
            tool = elf_with_sections([(".text", b"\xc3"), ("__services", self.request_text(name).encode())])
            self.write(f"{directory}/{name}", tool, 0o755)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    out, count = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    generator = Generator(out, seed)
    for directory in SEARCH_DIRS:
        os.makedirs(os.path.join(out, directory), exist_ok=True)
    for i in range(count):
        generator.provider(i)


if __name__ == "__main__":
    main()
