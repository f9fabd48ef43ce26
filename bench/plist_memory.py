#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak memory and time of runs over property lists made to cost memory.

usage: plist_memory.py OFFERSCAN [OFFERSCAN ...] [--runs 3] [--work DIR]

Writes two property-list files, each alone in a search directory:
  strings: { TPServices = (a,a,...,a); } with ten million one-letter strings (20 MB)
  arrays:  { TPServices = ((),(),...,()); } with five million empty arrays (15 MB)
and runs each program given with -d over each directory (HOME and TARN_ROOT
pointing into the work folder), RUNS times, alternating the programs, with a
warm file cache. Prints, per list and program, the median of the peak
resident memory and of the elapsed time that /usr/bin/time -v reports, and
the peak's ratio to the file's size. Give an older build beside the current
one to compare them in one session.
"""
import argparse
import os
import statistics
import sys
import tempfile

from timed_run import time_run

LISTS = {
    "strings": ("a", 10_000_000),
    "arrays": ("()", 5_000_000),
}


def write_list(directory, element, count):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "big.plist")
    with open(path, "w") as f:
        f.write("{ TPServices = (" + ",".join([element] * count) + "); }\n")
    return path


def measure(program, directory, env):
    """(peak KiB, elapsed s) of one run, from /usr/bin/time -v."""
    peak, elapsed, status, errors = time_run([program, "-d", directory], env)
    if status != 0:
        sys.exit(f"{program} failed on {directory}:\n{errors}")
    return peak, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="offerscan-plist-memory-")
    env = dict(os.environ, HOME=os.path.join(work, "home"), TARN_ROOT=os.path.join(work, "root"))
    os.makedirs(env["HOME"], exist_ok=True)
    print(f"{'list':<8} {'MB':>5} {'program':<40} {'peak MiB':>9} {'x size':>7} {'seconds':>8}")
    for name, (element, count) in LISTS.items():
        directory = os.path.join(work, name)
        path = write_list(directory, element, count)
        size = os.path.getsize(path)
        results = {program: [] for program in args.programs}
        for program in args.programs:
            measure(program, directory, env)  # warm the file cache
        for _ in range(args.runs):
            for program in args.programs:
                results[program].append(measure(program, directory, env))
        for program in args.programs:
            peak = statistics.median(p for p, _ in results[program])
            seconds = statistics.median(s for _, s in results[program])
            print(f"{name:<8} {size / 1e6:>5.1f} {program:<40} {peak / 1024:>9.1f} {peak * 1024 / size:>7.1f} "
                  f"{seconds:>8.2f}")


if __name__ == "__main__":
    main()
