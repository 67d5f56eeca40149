#!/usr/bin/env bash
# Runs the whole chain of two builds over the same source trees and
# compares everything the runs leave: every file of the run directory byte
# for byte, the standard error text and the exit status. One line per tree
# and reading; exit status 1 on any difference.
#
#   bench/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [LAPACK_DIR]
#
# A build directory holds MODLEX, MODLEX2 and MODLEX3. An old build, e.g.:
#   git worktree add /tmp/old <commit> &&
#   cmake -S /tmp/old -B /tmp/old/build -DMODLEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build /tmp/old/build -j6
#
# Trees: the examples, a generated program (UNITS units, default 1000, seed
# SEED, default 7, written by the new build's fortran_generator or else the
# old one's), and with LAPACK_DIR each of BLAS/SRC, SRC, TESTING/LIN,
# TESTING/EIG, TESTING/MATGEN and INSTALL (their *.f files). Each tree once
# in the default reading and once with /S, each run twice in one directory
# (the second run strips what the first wrote). Work files go to COMPARE_DIR
# (default /tmp/modlex-compare), removed at the end unless KEEP=1.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 OLD_BUILD_DIR NEW_BUILD_DIR [LAPACK_DIR]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
lapack=${3:+$(cd "$3" && pwd)}
units=${UNITS:-1000}
seed=${SEED:-7}
work=${COMPARE_DIR:-/tmp/modlex-compare}

for build in "$old" "$new"; do
  for program in MODLEX MODLEX2 MODLEX3; do
    if [ ! -x "$build/$program" ]; then
      echo "$build/$program is missing" >&2
      exit 2
    fi
  done
done

rm -rf "$work"
mkdir -p "$work/sources" "$work/old" "$work/new"

generator=$new/bench/fortran_generator
[ -x "$generator" ] || generator=$old/bench/fortran_generator
trees=("examples:$repo/examples")
if [ -x "$generator" ]; then
  "$generator" "$units" "$work/sources/generated" "$seed" >/dev/null 2>&1
  trees+=("generated-$units:$work/sources/generated")
else
  echo "no fortran_generator in either build: the generated program is left out" >&2
fi
if [ -n "$lapack" ]; then
  for part in BLAS/SRC SRC TESTING/LIN TESTING/EIG TESTING/MATGEN INSTALL; do
    trees+=("lapack-${part//\//-}:$lapack/$part")
  done
fi

# run_chain BUILD RUN_DIR FLAGS SOURCES...: the chain in a fresh RUN_DIR;
# its messages and status are kept beside it.
run_chain() {
  local build=$1 run=$2 flags=$3
  shift 3
  mkdir -p "$run"
  local status=0
  # shellcheck disable=SC2086  # FLAGS is empty or one flag
  (cd "$run" && "$build/MODLEX" $flags "$@" >"$run.stdout" 2>"$run.stderr") || status=$?
  echo "$status" >"$run.status"
}

# differences OLD_RUN NEW_RUN: the names of what differs, first few only.
differences() {
  local a=$1 b=$2 list
  list=$( (cd "$a" && find . -mindepth 1 -printf '%P\n'; cd "$b" && find . -mindepth 1 -printf '%P\n') |
    sort -u | while IFS= read -r name; do
      if [ -f "$a/$name" ] && [ -f "$b/$name" ] && ! [ -L "$a/$name" ] && ! [ -L "$b/$name" ]; then
        cmp -s "$a/$name" "$b/$name" || echo "$name"
      elif [ -d "$a/$name" ] && [ -d "$b/$name" ]; then
        :
      else
        echo "$name (only in one)"
      fi
    done)
  for part in status stdout stderr; do
    cmp -s "$a.$part" "$b.$part" || list+=$'\n'"($part)"
  done
  printf '%s\n' "$list" | sed '/^$/d' | head -n 5 | paste -sd ' ' -
}

failed=0
for entry in "${trees[@]}"; do
  name=${entry%%:*}
  directory=${entry#*:}
  if [ "$name" = examples ]; then pattern='*.FOR'; else pattern='*.f'; fi
  [ "$name" = "generated-$units" ] && pattern='*.FOR'
  for reading in default /S; do
    label=$name-${reading#/}
    # Both run directories lie at the same depth, so the relative source
    # names (and the messages that hold them) are the same.
    mkdir -p "$work/old/$label" "$work/new/$label"
    mapfile -t sources < <(cd "$directory" && printf '%s\n' $pattern | LC_ALL=C sort)
    relative=$(realpath --relative-to="$work/old/$label/run" "$directory")
    sources=("${sources[@]/#/$relative/}")
    flags=""
    [ "$reading" = /S ] && flags=/S
    # The first run finds an empty directory; the second, the same command
    # again, finds the first run's files and strips their called-by records.
    diff=""
    for round in first second; do
      run_chain "$old" "$work/old/$label/run" "$flags" "${sources[@]}"
      run_chain "$new" "$work/new/$label/run" "$flags" "${sources[@]}"
      found=$(differences "$work/old/$label/run" "$work/new/$label/run")
      [ -z "$found" ] || diff+="${diff:+; }$round run: $found"
    done
    files=$(find "$work/new/$label/run" -type f | wc -l)
    if [ -z "$diff" ]; then
      printf '%-28s %-8s same (%s files, status %s, run twice)\n' "$name" "$reading" "$files" \
        "$(cat "$work/new/$label/run.status")"
    else
      printf '%-28s %-8s differs: %s\n' "$name" "$reading" "$diff"
      failed=1
    fi
  done
done

[ "${KEEP:-0}" = 1 ] || rm -rf "$work"
exit "$failed"
