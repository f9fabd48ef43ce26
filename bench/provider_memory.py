#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak memory and time of runs over providers whose strings files are linked
many times, are large together, or lie in nested search directories.

usage: provider_memory.py OFFERSCAN [OFFERSCAN ...] [--runs 3] [--work DIR]

Writes three strings files (17 MB, 50 MB and 66 MB of "key" = "value"; lines,
the first translating "Open") and a 66 MB property list of one-letter
strings, then trees of providers that reach them through links:
  links16-hard      a tool (a property list in the directory) and 16
                    X.lproj/ServicesMenu.strings hard links to the 17 MB file
  links16-symbolic  the same with symbolic links
  bundle8           a bundle holding the 17 MB file and 8 relative symbolic
                    links to it in its other language directories
  big66-1, big66-3  a tool with 1 or 3 symbolic links to the 66 MB file
  two               a tool whose two language directories hold the 17 MB
                    and the 66 MB file: past the limit together
  nested4           four search directories, each inside the one before, each
                    with a tool and a hard link to the 50 MB file
  nested-plist      a tool with the 66 MB strings file, and inside its
                    directory another holding the 66 MB property list
and runs each program given with -d over each tree (HOME and TARN_ROOT
pointing into the work folder), RUNS times, alternating the programs, with a
warm file cache. Prints, per tree and program, the median of the peak
resident memory and of the elapsed time that /usr/bin/time -v reports, the
peak's ratio to the 64 MiB limit, and the exit status.
"""
import argparse
import os
import statistics
import sys
import tempfile

from timed_run import time_run

LIMIT = 64 << 20
TOOL = "{ TPServices = ({ TPMessage = m; TPPortName = P; TPSendTypes = (s); TPMenuItem = { English = Open; }; }); }\n"


def write_strings(path, size):
    with open(path, "w") as f:
        f.write('"Open" = "Ouvrir";\n')
        written, n = 19, 0
        while written < size:
            line = '"key%08d" = "a translated value number %08d";\n' % (n, n)
            f.write(line)
            written += len(line)
            n += 1
    return path


def lproj(directory, name, target, symbolic):
    os.makedirs(os.path.join(directory, name + ".lproj"), exist_ok=True)
    path = os.path.join(directory, name + ".lproj", "ServicesMenu.strings")
    if symbolic:
        os.symlink(os.path.relpath(target, os.path.dirname(path)), path)
    else:
        os.link(target, path)


def tool(directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "Tool.plist"), "w") as f:
        f.write(TOOL)
    return directory


def make_trees(work):
    store = os.path.join(work, "store")
    os.makedirs(store, exist_ok=True)
    small = write_strings(os.path.join(store, "17.strings"), 17_000_000)
    middle = write_strings(os.path.join(store, "50.strings"), 50_000_000)
    big = write_strings(os.path.join(store, "66.strings"), 66_000_000)
    plist = os.path.join(store, "66.plist")
    with open(plist, "w") as f:
        f.write("{ TPServices = (" + ",".join(["a"] * 33_000_000) + "); }\n")
    trees = {}
    for kind, symbolic in (("hard", False), ("symbolic", True)):
        d = tool(os.path.join(work, "links16-" + kind))
        for i in range(16):
            lproj(d, "L%02d" % i, small, symbolic)
        trees["links16-" + kind] = [d]
    d = os.path.join(work, "bundle8", "B.service")
    tool(d)
    os.rename(os.path.join(d, "Tool.plist"), os.path.join(d, "Info.plist"))
    lproj(d, "A", small, False)
    for i in range(8):
        lproj(d, "L%d" % i, os.path.join(d, "A.lproj", "ServicesMenu.strings"), True)
    trees["bundle8"] = [os.path.dirname(d)]
    for links in (1, 3):
        d = tool(os.path.join(work, "big66-%d" % links))
        for i in range(links):
            lproj(d, "L%d" % i, big, True)
        trees["big66-%d" % links] = [d]
    d = tool(os.path.join(work, "two"))
    lproj(d, "A", small, True)
    lproj(d, "B", big, True)
    trees["two"] = [d]
    d, nested = os.path.join(work, "nested4"), []
    for i in range(4):
        d = tool(os.path.join(d, "n%d" % i))
        lproj(d, "Fr", middle, False)
        nested.append(d)
    trees["nested4"] = nested
    d = tool(os.path.join(work, "nested-plist"))
    lproj(d, "Fr", big, False)
    os.makedirs(os.path.join(d, "inner"))
    os.link(plist, os.path.join(d, "inner", "Strings.plist"))
    trees["nested-plist"] = [d, os.path.join(d, "inner")]
    return trees


def measure(program, directories, env):
    """(peak KiB, elapsed s, exit status) of one run, from /usr/bin/time -v."""
    peak, elapsed, status, errors = time_run([program, "-d"] + directories, env)
    if peak is None:
        sys.exit(f"{program} gave no figures:\n{errors}")
    return peak, elapsed, status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="offerscan-provider-memory-")
    env = dict(os.environ, HOME=os.path.join(work, "home"), TARN_ROOT=os.path.join(work, "root"))
    os.makedirs(env["HOME"], exist_ok=True)
    trees = make_trees(work)
    print(f"{'tree':<17} {'program':<40} {'peak MiB':>9} {'x limit':>8} {'seconds':>8} {'status':>6}")
    for name, directories in trees.items():
        results = {program: [] for program in args.programs}
        for program in args.programs:
            measure(program, directories, env)  # warm the file cache
        for _ in range(args.runs):
            for program in args.programs:
                results[program].append(measure(program, directories, env))
        for program in args.programs:
            peak = statistics.median(p for p, _, _ in results[program])
            seconds = statistics.median(s for _, s, _ in results[program])
            status = results[program][-1][2]
            print(f"{name:<17} {program:<40} {peak / 1024:>9.1f} {peak * 1024 / LIMIT:>8.2f} {seconds:>8.2f} "
                  f"{status:>6}")


if __name__ == "__main__":
    main()
