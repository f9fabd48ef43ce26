#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures full offerscan runs against the cost of reading their input.

usage: run_bench.py OFFERSCAN [--sizes 100,1000,10000] [--kinds all|KIND,...] [--runs 5] [--seed 1]
                    [--work DIR] [--expected FILE] [--record] [--strict] [--no-strace]

For each size it generates a provider tree (gen_tree.py), warms the file
cache, then alternates, RUNS times each: a full offerscan run (HOME and
TARN_ROOT in the tree) and two floors. The true floor is read_floor (built
here from read_floor.c with cc -O2): it lists every directory once and
reads every regular file once (openat, fstat, read, close), nothing else.
The old floor, `find TREE -type f -exec cat {} + > /dev/null`, also pays
for processes and pipes, so it is looser. For the run and the true floor
it prints the median wall time and the median CPU time (user + system of
the child; on a line of its own, the two parts apart, for the intern floor
too), the run's ratios to the true floor in both, the run's CPU time
per provider, its peak memory, and the SHA-256 of the cache it installed.
Where strace is installed, one more run of each under `strace -c -f`
gives the system calls per provider, the commonest named. It also prints
the median of the blocks each run and each floor read from the disk
(rusage's ru_inblock) and warns when they are not zero: the page cache did
not hold the tree, so the times include reading it from the disk, which
costs CPU time too (on a virtual machine, much of it), and ratios taken so
are not ratios of warm runs. A kernel that reclaims cold page cache on its
own (DAMON's reclaim, for one) does that between runs seconds apart; see
bench/README.md.

The intern floor is read_floor.c built with -DINTERN_FLOOR: the same walk,
and every file's text split into quoted strings and runs of other
characters, each token interned in one open-addressing table; the run's CPU
ratio to it is printed too. --kinds measures trees of one kind of provider
each (gen_tree.py --kind), at the size at which each stays within the cache
format's limits, after the mixed trees of --sizes (--sizes "" for none);
a run that reports a full cache there is flagged.

The 10,000-provider tree holds some 35,000 files; 35000 providers (some
123,000 files) is the largest size with a recorded hash.

The SHA-256 of every size and seed is compared with the line for that size
and seed in the expected file (bench/expected_cache_sha256.txt, lines "SIZE
SEED SHA256", and "KIND SIZE SEED SHA256" for the trees of one kind); a different cache fails the command: speed work must not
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
sys.path.insert(0, HERE)
from gen_tree import KINDS  # noqa: E402


def read_expected(path):
    """The expected hashes by (kind, size, seed); empty when the file is absent."""
    expected = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = line.split()
                if line.startswith("#"):
                    continue
                if len(fields) == 3:
                    fields.insert(0, "mixed")
                if len(fields) == 4:
                    expected[(fields[0], int(fields[1]), int(fields[2]))] = fields[3]
    return expected


def write_expected(path, expected):
    with open(path, "w") as f:
        f.write("# [kind] size seed sha256 of the cache that bench/run_bench.py measures\n")
        for (kind, size, seed), digest in sorted(expected.items(), key=lambda e: (e[0][0] != "mixed", e[0])):
            f.write(f"{size} {seed} {digest}\n" if kind == "mixed" else f"{kind} {size} {seed} {digest}\n")


class Timing:
    """One command's wall time and CPU time, user and system (seconds),
    peak memory (KiB), blocks read from the disk, exit status and error
    output."""

    def __init__(self, wall, user, system, peak, blocks, status, errors):
        self.wall, self.user, self.system, self.cpu = wall, user, system, user + system
        self.peak, self.blocks = peak, blocks
        self.status, self.errors = status, errors


def timed(command, env=None):
    """Times one command.

    Every command goes through /usr/bin/time, so all carry the same
    overhead; its figure is the command's own peak, which a child's rusage
    here would not give (a spawned child inherits the parent's peak). The
    CPU time is the user and system time that wait4 reports for it: the
    command's own, with the small cost of /usr/bin/time.
    """
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as errors:
        with open(os.devnull, "wb") as null:
            start = time.perf_counter()
            child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, env=env,
                                     stdout=null, stderr=errors)
            _, status, usage = os.wait4(child.pid, 0)
            elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        peak = int(report.read().split()[-1])
        errors.seek(0)
        text = errors.read().decode("latin-1")
    return Timing(elapsed, usage.ru_utime, usage.ru_stime, peak, usage.ru_inblock, child.returncode, text)


def build_floors(folder):
    """read_floor.c compiled into folder with cc -O2, plain and as the intern
    floor; returns their paths."""
    programs = []
    for name, flags in (("read_floor", []), ("intern_floor", ["-DINTERN_FLOOR"])):
        program = os.path.join(folder, name)
        subprocess.run(["cc", "-O2"] + flags + ["-o", program, os.path.join(HERE, "read_floor.c")], check=True)
        programs.append(program)
    return programs


def syscalls(command, env=None):
    """The system calls of one command under strace -c -f: {name: count},
    with the total under "total"; none when strace is not installed."""
    strace = shutil.which("strace")
    if not strace:
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        with open(os.devnull, "wb") as null:
            subprocess.run([strace, "-c", "-f", "-o", report.name] + command, env=env, stdout=null,
                           stderr=null)
        counts = {}
        for line in report.read().splitlines():
            fields = line.split()
            # "% time, seconds, usecs/call, calls, [errors,] syscall"; the
            # total line is summed here instead.
            if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit() and fields[0][0].isdigit():
                counts[fields[-1]] = int(fields[3])
    counts["total"] = sum(counts.values())
    return counts


def describe_syscalls(counts, size, shown=6):
    """Per-provider figures: the total, then the commonest calls."""
    if counts is None:
        return "no strace"
    calls = sorted(((n, name) for name, n in counts.items() if name != "total"), reverse=True)
    common = ", ".join(f"{name} {n / size:.2f}" for n, name in calls[:shown])
    return f"{counts.get('total', 0) / size:.2f} ({common})"


def count_files(tree):
    return sum(len(files) for _, _, files in os.walk(tree))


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


def median_ms(timings, field):
    return statistics.median(getattr(t, field) for t in timings) * 1000


class Bench:
    """What every measured tree shares: the options, the programs, the
    expected hashes and what went wrong so far."""

    def __init__(self, args):
        self.args = args
        self.expected = read_expected(args.expected)
        self.mismatches = []
        self.failed = False
        self.offerscan = os.path.abspath(args.offerscan)
        self.tools = tempfile.mkdtemp(prefix="offerscan-floor-")
        self.read_floor, self.intern_floor = build_floors(self.tools)
        self.work = args.work or tempfile.mkdtemp(prefix="offerscan-bench-")

    def tree(self, kind, size):
        """The tree of kind and size, generated when the work folder lacks it."""
        name = f"tree-{size}-{self.args.seed}" if kind == "mixed" else f"tree-{kind}-{size}-{self.args.seed}"
        tree = os.path.join(self.work, name)
        if not os.path.isdir(tree):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_tree.py"), tree, str(size), str(self.args.seed),
                            "--kind", kind], check=True)
        return tree

    def measure(self, kind, size):
        """Runs, floors and checks one tree; prints its lines; returns the
        run's CPU and wall time per provider."""
        args = self.args
        tree = self.tree(kind, size)
        files = count_files(tree)
        alias, alias_folder = tree_alias(tree)
        env = dict(os.environ, HOME=os.path.join(alias, "home"), TARN_ROOT=os.path.join(alias, "root"))
        run = [self.offerscan]
        old_floor = ["sh", "-c", f"find '{tree}' -type f -exec cat {{}} + > /dev/null"]
        floor = [self.read_floor, tree]
        intern_floor = [self.intern_floor, tree]
        for command in (run, old_floor, floor, intern_floor):  # warm the file cache
            timed(command, env if command is run else None)
        runs, floors, interns, old_floors = [], [], [], []
        for _ in range(args.runs):
            runs.append(timed(run, env))
            if runs[-1].status != 0:
                print(f"offerscan exited {runs[-1].status}: {runs[-1].errors}", file=sys.stderr)
                self.failed = True
            floors.append(timed(floor))
            interns.append(timed(intern_floor))
            old_floors.append(timed(old_floor))
        run_calls = None if args.no_strace else syscalls(run, env)
        floor_calls = None if args.no_strace else syscalls(floor)
        cache = [f for f in os.listdir(os.path.join(tree, "home/.plinth/services")) if f.startswith(".cache_4_0")]
        if not cache:
            sys.exit(f"run_bench: offerscan installed no cache in {tree}")
        digest = cache_digest(os.path.join(tree, "home/.plinth/services", cache[0]), alias_folder)
        shutil.rmtree(alias_folder)

        run_wall, floor_wall, old_wall = (median_ms(t, "wall") for t in (runs, floors, old_floors))
        run_cpu, floor_cpu, intern_cpu = (median_ms(t, "cpu") for t in (runs, floors, interns))
        label = f"{size}" if kind == "mixed" else f"{kind} {size}"
        print(f"{label:>12} {files:>7} {run_wall:>8.1f} {floor_wall:>7.1f} {run_wall / floor_wall:>5.2f} "
              f"{run_cpu:>8.1f} {floor_cpu:>7.1f} {run_cpu / floor_cpu:>5.2f} {intern_cpu:>7.1f} "
              f"{run_cpu / intern_cpu:>5.2f} {old_wall:>7.1f} {run_wall / old_wall:>5.2f} "
              f"{run_cpu * 1000 / size:>8.1f} {run_cpu * 1000 / files:>7.2f} "
              f"{max(t.peak for t in runs) / 1024:>8.1f}  {digest}", flush=True)
        # The system part is the kernel's: reading the tree costs every
        # program about the same, so what is left to gain lies in the user part.
        split = ", ".join(f"{name} {median_ms(t, 'user'):.1f} + {median_ms(t, 'system'):.1f}"
                          for name, t in (("offerscan", runs), ("true floor", floors), ("intern floor", interns)))
        print(f"{'':>12} cpu as user + system (medians): {split}", flush=True)
        if not args.no_strace:
            print(f"{'':>12} syscalls per provider: offerscan {describe_syscalls(run_calls, size)}", flush=True)
            print(f"{'':>12} syscalls per provider: true floor {describe_syscalls(floor_calls, size)}", flush=True)
        run_blocks = statistics.median(t.blocks for t in runs)
        floor_blocks = statistics.median(t.blocks for t in floors)
        print(f"{'':>12} blocks read from disk per run (medians): offerscan {run_blocks:g}, "
              f"true floor {floor_blocks:g}", flush=True)
        if run_blocks or floor_blocks:
            print(f"warning: {label}: the page cache did not hold the tree; these times include disk reads",
                  file=sys.stderr)
        if kind != "mixed" and "service cache full" in runs[-1].errors:
            print(f"warning: {label}: the cache reached the format's limits; the tree measures the limit path",
                  file=sys.stderr)
        self.check_digest(kind, size, digest)
        return run_cpu * 1000 / size, run_wall * 1000 / size

    def check_digest(self, kind, size, digest):
        key = (kind, size, self.args.seed)
        want = self.expected.get(key)
        name = f"{'' if kind == 'mixed' else kind + ' '}size {size} seed {self.args.seed}"
        if self.args.record:
            self.expected[key] = digest
        elif want is None:
            print(f"note: no expected cache hash for {name}", file=sys.stderr)
            if self.args.strict:
                self.mismatches.append(f"{name}: no expected hash in {self.args.expected}")
        elif want != digest:
            self.mismatches.append(f"{name}: expected {want}, got {digest}")

    def finish(self):
        shutil.rmtree(self.tools, ignore_errors=True)
        if not self.args.work:
            shutil.rmtree(self.work, ignore_errors=True)
        if self.args.record:
            write_expected(self.args.expected, self.expected)
            print(f"recorded the cache hashes in {self.args.expected}")
        for mismatch in self.mismatches:
            print(f"CACHE MISMATCH: {mismatch}", file=sys.stderr)
        if self.mismatches:
            print("run_bench: the cache check failed", file=sys.stderr)
        return 1 if self.failed or self.mismatches else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("offerscan")
    parser.add_argument("--sizes", default="100,1000,10000", help="provider counts of mixed trees (default: "
                        "%(default)s; 35000 is recorded too; \"\" for none)")
    parser.add_argument("--kinds", default="", help="trees of one kind each, at their sizes: all, or some of "
                        + ", ".join(k for k in KINDS if k != "mixed"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default=None, help="where trees are generated (default: a temporary folder)")
    parser.add_argument("--expected", default=EXPECTED, help="the expected cache hashes (default: %(default)s)")
    parser.add_argument("--record", action="store_true", help="write the measured hashes into the expected file")
    parser.add_argument("--strict", action="store_true", help="fail when a size has no expected hash")
    parser.add_argument("--no-strace", action="store_true", help="leave out the system call counts")
    args = parser.parse_args()
    kinds = [k for k in KINDS if k != "mixed"] if args.kinds == "all" else [k for k in args.kinds.split(",") if k]
    for kind in kinds:
        if KINDS.get(kind) is None:
            parser.error(f"no kind {kind!r}; kinds: {', '.join(k for k in KINDS if k != 'mixed')}")

    bench = Bench(args)
    print("wall and cpu: medians in ms; ratios to the true floor (read_floor), to the intern floor and, for "
          "wall time, to the old floor (find -exec cat)")
    print(f"{'providers':>12} {'files':>7} {'run wall':>8} {'floor':>7} {'ratio':>5} {'run cpu':>8} {'floor':>7} "
          f"{'ratio':>5} {'intern':>7} {'ratio':>5} {'old':>7} {'ratio':>5} {'us/prov':>8} {'us/file':>7} "
          f"{'peak MiB':>8}  cache sha256")
    per_provider = []
    for size in [int(s) for s in args.sizes.split(",") if s]:
        per_provider.append((size,) + bench.measure("mixed", size))
    for kind in kinds:
        bench.measure(kind, KINDS[kind])
    for (small, small_cpu, small_wall), (large, large_cpu, large_wall) in zip(per_provider, per_provider[1:]):
        print(f"per-provider time {large}/{small}: cpu {large_cpu / small_cpu:.2f}, wall {large_wall / small_wall:.2f}")
    sys.exit(bench.finish())


if __name__ == "__main__":
    main()
