#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic provider tree for benchmarks.

usage: gen_tree.py OUT N [SEED] [--kind KIND]

OUT/home is the HOME and OUT/root the TARN_ROOT of the run; the N providers
are spread over the four search directories: application bundles with an
Info.plist of 1 to 5 services (titles in "default" and 2 to 5 languages, some
beyond ISO-8859-1) and lproj translations (some UTF-16), plain property-list
files, request-text files, ".service" bundles with a "services" file, and
ELF tools with a "__services" section.

--kind makes every provider of one kind (KINDS below), so that each kind's
cost can be measured alone; "mixed", the default, is the tree above, byte
for byte the one whose cache hashes are recorded.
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
# Translations that ISO-8859-1 cannot hold, so the encoded lists and forms are
# measured too: in property lists as \U escapes, in strings files as UTF-16.
WIDE = {"Japanese": "\u30e1\u30cb\u30e5\u30fc", "Swedish": "\u2192"}
# The kinds of provider, each with the size at which its tree stays within
# the cache format's limits (32767 entries, 65535 list words), so that a
# benchmark measures the work rather than the path of a full cache.
KINDS = {
    "mixed": None,
    "lproj": 700,       # bundles: Info.plist and 2 to 5 UTF-16 ServicesMenu.strings (3,871 files)
    "bundle": 1400,     # bundles: Info.plist and an executable, no translations (2,800 files)
    "plist": 1400,      # plain property-list files
    "text": 5000,       # plain request-text files, and one script per directory that runs them
    "elf": 5000,        # ELF tools with a __services section
    "service": 3000,    # .service bundles with a services file (11,078 files)
}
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
    def __init__(self, out, seed, kind="mixed"):
        self.out = out
        self.rng = random.Random(seed)
        self.kind = kind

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
        """One service dictionary and the menu texts the strings files translate."""
        title = f"{name}/Action {index}"
        key = chr(65 + index % 26)
        lines = [f"      TPMessage = action{index};", f"      TPPortName = {name};"]
        lines.append("      TPSendTypes = (" + ", ".join(quote(t) for t in self.types()) + ");")
        if self.rng.random() < 0.6:
            lines.append("      TPReturnTypes = (" + ", ".join(quote(t) for t in self.types()) + ");")
        # The default title and one per language of the provider; a language
        # title is looked up in the provider's strings files.
        titles = {"default": title}
        for lang in languages:
            titles[lang] = f"{title} {lang[:2]}"
        items = []
        for lang, text in titles.items():
            if lang in WIDE and self.rng.random() < 0.5:
                escaped = "".join(f"\\U{ord(c):04x}" for c in WIDE[lang])
                items.append(f"{lang} = \"{title} {escaped}\";")
            else:
                items.append(f"{lang} = {quote(text)};")
        lines.append("      TPMenuItem = { " + " ".join(items) + " };")
        keys = []
        if self.rng.random() < 0.7:
            keys = [("default", key)] + [(lang, key.lower()) for lang in languages[:self.rng.randint(0, 2)]]
            lines.append("      TPKeyEquivalent = { " + " ".join(f"{lang} = {k};" for lang, k in keys) + " };")
        if self.rng.random() < 0.3:
            lines.append(f"      TPTimeout = \"{self.rng.randint(1, 60) * 1000}\";")
        # What each language's strings file translates: the default title
        # (looked up by no one here, as in most real files) and that
        # language's own title and key.
        texts = {lang: [title, titles[lang]] + [k for l, k in keys if l == lang] for lang in languages}
        return "    {\n" + "\n".join(lines) + "\n    }", texts

    def services_plist(self, name, languages, executable=None):
        services, titles = [], {lang: [] for lang in languages}
        for index in range(self.rng.randint(1, 5)):
            text, texts = self.service(name, index, languages)
            services.append(text)
            for lang in languages:
                titles[lang] += texts[lang]
        head = f"  TPExecutable = {name};\n" if executable else ""
        return "{\n" + head + "  TPServices = (\n" + ",\n".join(services) + "\n  );\n}\n", titles

    def lproj(self, bundle, languages, texts):
        """A ServicesMenu.strings per language that translates texts (a list
        for all languages, or a list per language)."""
        for lang in languages:
            keys = texts[lang] if isinstance(texts, dict) else texts
            utf16 = self.rng.random() < 0.3 or self.kind == "lproj"
            wide = " " + WIDE[lang] if utf16 and lang in WIDE else ""
            pairs = "".join(f"{quote(k)} = {quote(k + ' (' + lang + ')' + wide)};\n" for k in keys)
            text = "/* translations */\n" + pairs
            if utf16:
                data = b"\xff\xfe" + text.encode("utf-16-le")
            else:
                data = text.encode("latin-1")
            self.write(f"{bundle}/{lang}.lproj/ServicesMenu.strings", data)

    def request_text(self, name):
        """Request text of 1 to 3 entries, and the default menu texts it names."""
        entries, texts = [], []
        for index in range(self.rng.randint(1, 3)):
            title, key = f"{name}/Run {index}", chr(97 + index)
            entries.append(f"Message: run{index}\nPort: {name}\n" +
                           "".join(f"Send Type: {t}\n" for t in self.types()) +
                           "".join(f"Return Type: {t}\n" for t in self.types()[:self.rng.randint(0, 2)]) +
                           f"Menu Item: {title}\nKey Equivalent: {key}\n" +
                           f"French Menu Item: {title} fr\n" +
                           f"Executable: {name}\n")
            texts += [title, key]
        return "".join(entries), texts

    def provider(self, i):
        directory = SEARCH_DIRS[i % len(SEARCH_DIRS)]
        name = f"{self.rng.choice(WORDS)}{i}"
        # The same draws in every kind, so that a kind's providers are the
        # mixed tree's of that kind.
        kind = {"mixed": self.rng.random(), "lproj": 0.0, "bundle": 0.0, "plist": 0.5, "text": 0.65,
                "service": 0.8, "elf": 0.9}[self.kind]
        if self.kind != "mixed":
            self.rng.random()
        languages = self.rng.sample(LANGUAGES, self.rng.randint(2, 5))
        if kind < 0.5:
            bundle = f"{directory}/{name}.app"
            plist, titles = self.services_plist(name, languages, executable=self.rng.random() < 0.5)
            info = "Resources/Info.plist" if self.rng.random() < 0.5 else "Info.plist"
            self.write(f"{bundle}/{info}", plist)
            self.executable(f"{bundle}/{name}")
            if self.kind != "bundle":
                self.lproj(bundle, languages, titles)
        elif kind < 0.65:
            plist, _ = self.services_plist(name, languages)
            self.write(f"{directory}/{name}.plist", plist)
        elif kind < 0.8:
            text = self.request_text(name)[0]
            if self.kind == "text":
                # One script of the directory runs them all, so that the
                # entries of this kind's tree are accepted.
                text = text.replace(f"Executable: {name}\n", "Executable: tool\n")
                self.write(f"{directory}/tool", "#!/bin/sh\nexit 0\n", 0o755)
            self.write(f"{directory}/{name}", text)
        elif kind < 0.9:
            bundle = f"{directory}/{name}.service"
            text, texts = self.request_text(name)
            self.write(f"{bundle}/services", text)
            self.executable(f"{bundle}/{name}")
            if self.rng.random() < 0.5:
                self.lproj(bundle, languages, texts)
        else:
            tool = elf_with_sections([(".text", b"\xc3"), ("__services", self.request_text(name)[0].encode())])
            self.write(f"{directory}/{name}", tool, 0o755)


def main():
    arguments = sys.argv[1:]
    kind = "mixed"
    if "--kind" in arguments:
        at = arguments.index("--kind")
        kind = arguments[at + 1] if at + 1 < len(arguments) else ""
        del arguments[at:at + 2]
    if len(arguments) not in (2, 3) or kind not in KINDS:
        sys.exit(__doc__ + "\nkinds: " + ", ".join(KINDS))
    out, count = arguments[0], int(arguments[1])
    seed = int(arguments[2]) if len(arguments) == 3 else 1
    generator = Generator(out, seed, kind)
    for directory in SEARCH_DIRS:
        os.makedirs(os.path.join(out, directory), exist_ok=True)
    for i in range(count):
        generator.provider(i)


if __name__ == "__main__":
    main()
