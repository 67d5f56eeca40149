#!/usr/bin/env python3
"""Times one command in two directories, in turn (standard library only).

  paired_runs.py [--runs N] [--remove NAME] DIR_A DIR_B -- COMMAND...

Runs COMMAND once in each directory uncounted, then N times (default 3)
in DIR_A and in DIR_B in turn, A B A B ..., so that a drift of the
machine's speed moves both sides of a pair alike. Before every run the
file or folder NAME in that directory is removed (not timed), so that each
run starts as the first did. The command's output is thrown away; a run
that ends with a status other than 0 is reported.

Prints per side the median wall and cpu seconds (user and system of the
command and the processes it waited for), then the ratio A/B of the
median walls and the median of the pairwise ratios of wall seconds.
The last line reads "ratio R" (the median pairwise ratio) for scripts.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def one_run(directory, command, remove):
    if remove:
        target = os.path.join(directory, remove)
        if os.path.isdir(target) and not os.path.islink(target):
            shutil.rmtree(target)
        elif os.path.lexists(target):
            os.unlink(target)
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, process.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--remove", default="")
    parser.add_argument("dir_a")
    parser.add_argument("dir_b")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command or options.runs < 1:
        parser.error("a command and at least one run are needed")
    sides = {"A": options.dir_a, "B": options.dir_b}
    figures = {"A": [], "B": []}
    for side, directory in sides.items():
        one_run(directory, command, options.remove)  # uncounted
    for _ in range(options.runs):
        for side, directory in sides.items():
            wall, cpu, status = one_run(directory, command, options.remove)
            if status != 0:
                print("warning: the run in %s ended with status %d" % (directory, status))
            figures[side].append((wall, cpu))
    for side, directory in sides.items():
        walls = [f[0] for f in figures[side]]
        cpus = [f[1] for f in figures[side]]
        print("%s  %-40s wall %9.3f s  cpu %9.3f s  (median of %d; wall %.3f to %.3f)"
              % (side, directory, statistics.median(walls), statistics.median(cpus),
                 len(walls), min(walls), max(walls)))
    a = [f[0] for f in figures["A"]]
    b = [f[0] for f in figures["B"]]
    pairs = [x / y for x, y in zip(a, b) if y > 0]
    print("A/B of the median walls %.2f" % (statistics.median(a) / statistics.median(b)))
    print("ratio %.2f" % statistics.median(pairs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
