#!/usr/bin/env python3
"""Measures full offerscan runs against the cost of reading their input.

usage: run_bench.py OFFERSCAN [--sizes 100,1000,10000] [--runs 5] [--seed 1] [--work DIR]

For each size it generates a provider tree (gen_tree.py), warms the file
cache, then alternates, RUNS times each: a full offerscan run (HOME and
TARN_ROOT in the tree) and the input floor `find TREE -type f -exec cat {} +
> /dev/null`. It prints both medians, their ratio, the run's time per
provider, its peak memory, and the SHA-256 of the cache it installed.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command, env=None):
    """Wall time and peak resident memory (KiB) of one command.

    Both the run and the floor go through /usr/bin/time, so they carry the
    same overhead; its figure is the command's own peak, which a child's
    rusage here would not give (a spawned child inherits the parent's peak).
    """
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, env=env,
                                  stdout=null, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak = int(report.read().split()[-1])
    return elapsed, peak, done.returncode, done.stderr.decode("latin-1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("offerscan")
    parser.add_argument("--sizes", default="100,1000,10000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default=None, help="where trees are generated (default: a temporary folder)")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="offerscan-bench-")
    offerscan = os.path.abspath(args.offerscan)
    print(f"{'providers':>9} {'run ms':>9} {'floor ms':>9} {'ratio':>6} {'us/provider':>11} {'peak MiB':>8}  cache sha256")
    failed = False
    for size in [int(s) for s in args.sizes.split(",")]:
        tree = os.path.join(work, f"tree-{size}-{args.seed}")
        if not os.path.isdir(tree):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_tree.py"), tree, str(size), str(args.seed)],
                           check=True)
        env = dict(os.environ, HOME=os.path.join(tree, "home"), TARN_ROOT=os.path.join(tree, "root"))
        run = [offerscan]
        floor = ["sh", "-c", f"find '{tree}' -type f -exec cat {{}} + > /dev/null"]
        timed(run, env)  # warm the file cache
        timed(floor)
        run_times, floor_times, peaks = [], [], []
        for _ in range(args.runs):
            elapsed, peak, status, errors = timed(run, env)
            if status != 0:
                print(f"offerscan exited {status}: {errors}", file=sys.stderr)
                failed = True
            run_times.append(elapsed)
            peaks.append(peak)
            floor_times.append(timed(floor)[0])
        cache = [f for f in os.listdir(os.path.join(tree, "home/.plinth/services")) if f.startswith(".cache_4_0")]
        with open(os.path.join(tree, "home/.plinth/services", cache[0]), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        run_ms = statistics.median(run_times) * 1000
        floor_ms = statistics.median(floor_times) * 1000
        print(f"{size:>9} {run_ms:>9.1f} {floor_ms:>9.1f} {run_ms / floor_ms:>6.2f} "
              f"{run_ms * 1000 / size:>11.1f} {max(peaks) / 1024:>8.1f}  {digest}")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
