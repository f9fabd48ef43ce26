#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that no folder of src/ includes a folder above it.

Usage: check_layers.py [SRC_DIR] [--graph]; SRC_DIR defaults to this
repository's src/.

The folders are layers, lowest first, in the order of src/layers.txt; a file
may include headers of its own folder and of the folders below it. With --graph, also prints the include
graph between folders (edge and number of includes).
"""
import pathlib
import re
import sys

LAYER_FILE = pathlib.Path(__file__).resolve().parent.parent / "src" / "layers.txt"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)


def read_layers(path: pathlib.Path) -> list[str]:
    """The folder names of the layer file, lowest first."""
    layers = []
    for line in path.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            layers.append(line.split(":", 1)[0].strip())
    return layers


def main() -> int:
    operands = [a for a in sys.argv[1:] if not a.startswith("--")]
    src = pathlib.Path(operands[0]) if operands else pathlib.Path(__file__).resolve().parent.parent / "src"
    rank = {name: i for i, name in enumerate(read_layers(LAYER_FILE))}
    edges: dict[tuple[str, str], int] = {}
    problems = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in rank:
            problems.append(f"src/{folder}: a folder that is in no layer")
            continue
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cc"):
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                if target == folder:
                    continue
                edges[(folder, target)] = edges.get((folder, target), 0) + 1
                if target not in rank or rank[target] > rank[folder]:
                    problems.append(f"{path.relative_to(src)}: includes {target}/, which is not below {folder}/")
    if "--graph" in sys.argv:
        for (source, target), count in sorted(edges.items(), key=lambda e: (rank.get(e[0][0], 99), e[0][1])):
            print(f"{source} -> {target} ({count})")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
