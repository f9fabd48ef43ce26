#!/usr/bin/env python3
"""Measures full offerscan runs against the cost of reading their input.

usage: run_bench.py OFFERSCAN [--sizes 100,1000,10000] [--runs 5] [--seed 1] [--work DIR]
                    [--expected FILE] [--record] [--strict]

For each size it generates a provider tree (gen_tree.py), warms the file
cache, then alternates, RUNS times each: a full offerscan run (HOME and
TARN_ROOT in the tree) and the input floor `find TREE -type f -exec cat {} +
> /dev/null`. It prints both medians, their ratio, the run's time per
provider, its peak memory, and the SHA-256 of the cache it installed.

The SHA-256 of every size and seed is compared with the line for that size
and seed in the expected file (bench/expected_cache_sha256.txt, lines "SIZE
SEED SHA256"); a different cache fails the command: speed work must not
change one byte of it. --record writes the measured hashes into the file
instead. The cache holds absolute paths, so every run sees its tree through
a link of one fixed length in /tmp, and the hash is taken with that link's
random part masked: the same tree gives the same hash wherever it lies.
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
EXPECTED = os.path.join(HERE, "expected_cache_sha256.txt")


def read_expected(path):
    """The expected hashes by (size, seed); empty when the file is absent."""
    expected = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) == 3 and not line.startswith("#"):
                    expected[(int(fields[0]), int(fields[1]))] = fields[2]
    return expected


def write_expected(path, expected):
    with open(path, "w") as f:
        f.write("# size seed sha256 of the cache that bench/run_bench.py measures\n")
        for (size, seed), digest in sorted(expected.items()):
            f.write(f"{size} {seed} {digest}\n")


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


def tree_alias(tree):
    """A link of fixed length to tree; returns (the link, its folder)."""
    folder = tempfile.mkdtemp(prefix="offerscan-", dir="/tmp")
    link = os.path.join(folder, "t")
    os.symlink(os.path.abspath(tree), link)
    return link, folder


def cache_digest(path, folder):
    """SHA-256 of the cache at path with the alias folder's name masked."""
    with open(path, "rb") as f:
        data = f.read()
    name = folder.encode()
    masked = b"/tmp/offerscan-" + b"X" * (len(name) - len(b"/tmp/offerscan-"))
    return hashlib.sha256(data.replace(name, masked)).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("offerscan")
    parser.add_argument("--sizes", default="100,1000,10000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default=None, help="where trees are generated (default: a temporary folder)")
    parser.add_argument("--expected", default=EXPECTED, help="the expected cache hashes (default: %(default)s)")
    parser.add_argument("--record", action="store_true", help="write the measured hashes into the expected file")
    parser.add_argument("--strict", action="store_true", help="fail when a size has no expected hash")
    args = parser.parse_args()
    expected = read_expected(args.expected)
    mismatches = []

    work = args.work or tempfile.mkdtemp(prefix="offerscan-bench-")
    offerscan = os.path.abspath(args.offerscan)
    print(f"{'providers':>9} {'run ms':>9} {'floor ms':>9} {'ratio':>6} {'us/provider':>11} {'peak MiB':>8}  cache sha256")
    failed = False
    for size in [int(s) for s in args.sizes.split(",")]:
        tree = os.path.join(work, f"tree-{size}-{args.seed}")
        if not os.path.isdir(tree):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_tree.py"), tree, str(size), str(args.seed)],
                           check=True)
        alias, alias_folder = tree_alias(tree)
        env = dict(os.environ, HOME=os.path.join(alias, "home"), TARN_ROOT=os.path.join(alias, "root"))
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
        if not cache:
            sys.exit(f"run_bench: offerscan installed no cache in {tree}")
        digest = cache_digest(os.path.join(tree, "home/.plinth/services", cache[0]), alias_folder)
        shutil.rmtree(alias_folder)
        run_ms = statistics.median(run_times) * 1000
        floor_ms = statistics.median(floor_times) * 1000
        print(f"{size:>9} {run_ms:>9.1f} {floor_ms:>9.1f} {run_ms / floor_ms:>6.2f} "
              f"{run_ms * 1000 / size:>11.1f} {max(peaks) / 1024:>8.1f}  {digest}", flush=True)
        want = expected.get((size, args.seed))
        if args.record:
            expected[(size, args.seed)] = digest
        elif want is None:
            print(f"note: no expected cache hash for size {size} seed {args.seed}", file=sys.stderr)
            if args.strict:
                mismatches.append(f"size {size} seed {args.seed}: no expected hash in {args.expected}")
        elif want != digest:
            mismatches.append(f"size {size} seed {args.seed}: expected {want}, got {digest}")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    if args.record:
        write_expected(args.expected, expected)
        print(f"recorded the cache hashes in {args.expected}")
    for mismatch in mismatches:
        print(f"CACHE MISMATCH: {mismatch}", file=sys.stderr)
    if mismatches:
        print("run_bench: the cache check failed", file=sys.stderr)
    sys.exit(1 if failed or mismatches else 0)


if __name__ == "__main__":
    main()
