#!/usr/bin/env bash
# Failing system calls, one at a time, in the chain and in MODHTML over a
# real library: does a failure ever end with status 0, or cost a file that
# was good before?
#
#   bench/fault_sweep.sh BUILD_DIR SOURCE_DIR [--files N | --all] [--step K]
#       [--jobs J] [--calls read,openat,...] [--flags "/S /W"]
#       [--pattern '*.f'] [--timeout S] [--log FILE] [--only chain|MODHTML]
#       [--keep] [--check]
#
# SOURCE_DIR is, say, Reference LAPACK's BLAS/SRC. The sweep takes N
# (default 16) of its *.f files, evenly over the name order (--all: every
# one), and sets up in a fresh directory under TMPDIR (default /tmp):
#   - an earlier release: the same sources with one more CALL in every
#     unit, run through the chain and MODHTML, so that its STB, index,
#     report and site files all differ from today's;
#   - the chain's start: the earlier release's files beside today's
#     sources; the clean run there (`MODLEX /S /W '*.f'`, traced with
#     strace), and the files after pass 1 alone and after passes 1 and 2
#     (the same programs copied without their successors);
#   - MODHTML's start: the clean chain's result with the earlier site in
#     html; the clean run there (`MODHTML /N '*.STB'`, traced).
# Then for each kind of call of --calls (default read, openat, write,
# close, rename, renameat, renameat2, linkat, unlink, unlinkat, getdents64,
# newfstatat, fstat) and each number N of a call of that kind in the clean
# run (every K-th with --step K), one run in a fresh copy of the start with
# `strace -f -e inject=CALL:error=E:when=N`, once for the chain and once
# for MODHTML: E is EIO for a call that reads (read, getdents64, the stat
# calls, an open or close of a descriptor opened for reading) and ENOSPC
# for one that writes (write, rename, link, unlink, an open or close for
# writing). J runs at a time (default: processors less one), each on a
# processor of its own.
#
# strace counts `when=` per system call and per tracee (a thread or a
# process): an exec keeps the count, a new thread or child starts its own.
# Every run, clean or faulty, is pinned to one processor, where the passes
# start no worker threads, so that each program is one tracee and its N-th
# call of a kind is counted from the start of pass 1 across the execs into
# passes 2 and 3. Each faulty run checks that strace failed exactly one
# call, the clean run's N-th (by name and first arguments); runs where it
# did not are counted in a note.
#
# Each faulty run is classified:
#   reported  its status is not 0;
#   false-0   status 0, but the STB, entry, index and report files (for
#             MODHTML: the files of the site) differ from the clean run's
#             in content or in their set: a FALSE SUCCESS;
#   lost      a file there before the run (source, earlier file, earlier
#             page) is missing or neither as it was nor as the clean run
#             left it after one of its passes: a LOST FILE;
#   crashes   ended by a signal; hangs: ended at the time limit (--timeout,
#             default 10 s); work-file: it left a new .$$$ file.
# Prints per program and per kind of call: the calls of the clean run, the
# runs, and the runs of each class; writes the details of every false
# success, lost file, crash, hang and work file (call, N, error, status,
# the files that differ, the last messages) into a log file (--log,
# default TMPDIR/fault_sweep.XXXXXX.log). --check: exit status 1 when any
# run is a false success, lost a file, crashed or hung. --keep keeps the work directory
# and the run directories of false successes and lost files.
#
# 16 files (1,170 runs) take about 15 s on 14 processors; --all (the 157
# .f files of BLAS/SRC, 10,205 runs) about 5 minutes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 2 ]; then
  echo "fault_sweep: skipped: usage: $0 BUILD_DIR SOURCE_DIR [options]; see the head of the script"
  exit 0
fi
build=$1
sources=$2
for program in MODLEX MODLEX2 MODLEX3 MODHTML; do
  if [ ! -x "$build/$program" ]; then
    echo "fault_sweep: skipped: no $program in $build"
    exit 0
  fi
done
if [ ! -d "$sources" ]; then
  echo "fault_sweep: skipped: no source directory $sources"
  exit 0
fi
for tool in strace taskset python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "fault_sweep: skipped: $tool is not installed"
    exit 0
  fi
done
exec python3 "$here/fault_sweep.py" "$@"
