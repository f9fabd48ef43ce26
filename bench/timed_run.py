# SPDX-License-Identifier: MIT
"""One command's peak memory, elapsed time and exit status, as
/usr/bin/time -v reports them: shared by the memory benchmarks."""
import subprocess


def time_run(command, env):
    """(peak KiB, elapsed s, exit status, error output) of one run; peak is
    None when /usr/bin/time gave no figures."""
    done = subprocess.run(["/usr/bin/time", "-v"] + command, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    peak = elapsed = status = None
    for line in done.stderr.splitlines():
        line = line.strip()
        if line.startswith("Maximum resident set size (kbytes):"):
            peak = int(line.split(":")[1])
        elif line.startswith("Elapsed (wall clock) time"):
            clock = line.split("):")[1].strip().split(":")
            elapsed = sum(float(part) * 60 ** i for i, part in enumerate(reversed(clock)))
        elif line.startswith("Exit status:"):
            status = int(line.split(":")[1])
    return peak, elapsed, status, done.stderr
