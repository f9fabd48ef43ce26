#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts the instructions of one run of two offerscan builds on each tree.

usage: count_instructions.py OLD NEW TREE [TREE ...]

Each build runs once per tree under valgrind's callgrind, which counts the
instructions the process executes (its own, the C and C++ libraries', not
the kernel's). The count does not depend on the machine's load, so it shows
a change of a percent or two that the times of compare_runs.py, on shared
cores, cannot; it says nothing of cache misses, page faults or system
calls, so a change is still shown with compare_runs.py. TREE is a tree that
run_bench.py wrote (tree-SIZE-SEED or tree-KIND-SIZE-SEED in its --work
directory). Prints both counts and NEW's ratio to OLD for every tree.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def instructions(program, tree):
    """The instructions of one run of program on tree, as callgrind counts them."""
    env = dict(os.environ, HOME=os.path.join(tree, "home"), TARN_ROOT=os.path.join(tree, "root"))
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    found = re.search(r"refs:\s+([\d,]+)", result.stderr)
    if result.returncode != 0 or not found:
        sys.exit(f"{program} on {tree}: status {result.returncode}\n{result.stderr}")
    return int(found.group(1).replace(",", ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("count_instructions.py needs valgrind")
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    for tree in args.trees:
        tree = os.path.abspath(tree)
        before, after = instructions(old, tree), instructions(new, tree)
        print(f"{os.path.basename(tree)}: old {before:,} new {after:,} new/old {after / before:.3f}")


if __name__ == "__main__":
    main()
