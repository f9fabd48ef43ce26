#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the CPU time of two offerscan builds on one provider tree.

usage: compare_runs.py OLD NEW TREE [--runs 21]

TREE is a tree that run_bench.py wrote (its --work directory holds them as
tree-SIZE-SEED). The two builds run in alternation, RUNS times each, the
order swapped every round, so that a change in the machine's load falls on
both alike; on a shared machine that is what makes a difference of a tenth
visible where the medians of separate runs move by a fifth. It prints the
median user, system and CPU time of each build and NEW's ratios to OLD, and
the median of the blocks each build's runs read from the disk (ru_inblock),
which is 0 when the page cache held the tree.
"""
import argparse
import os
import statistics
import sys


def run(program, env):
    """The user time, system time and blocks read from the disk of one run,
    with its error output dropped."""
    pid = os.posix_spawn(program, [program], env,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} failed with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime, usage.ru_stime, usage.ru_inblock


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("tree")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    tree = os.path.abspath(args.tree)
    env = dict(os.environ, HOME=os.path.join(tree, "home"), TARN_ROOT=os.path.join(tree, "root"))
    programs = [os.path.abspath(args.old), os.path.abspath(args.new)]
    times = {program: [] for program in programs}
    for round_number in range(args.runs):
        for program in programs if round_number % 2 == 0 else reversed(programs):
            times[program].append(run(program, env))
    medians = {}
    for label, program in zip(("old", "new"), programs):
        user = statistics.median(t[0] for t in times[program]) * 1000
        system = statistics.median(t[1] for t in times[program]) * 1000
        cpu = statistics.median(t[0] + t[1] for t in times[program]) * 1000
        blocks = statistics.median(t[2] for t in times[program])
        medians[label] = (user, system, cpu)
        print(f"{label}: user {user:.1f} ms, system {system:.1f} ms, cpu {cpu:.1f} ms, "
              f"blocks read {blocks:g}  ({program})")
    old, new = medians["old"], medians["new"]
    print(f"new/old: user {new[0] / old[0]:.3f}, system {new[1] / old[1]:.3f}, cpu {new[2] / old[2]:.3f}"
          f"  (medians of {args.runs} alternating runs each)")


if __name__ == "__main__":
    main()
