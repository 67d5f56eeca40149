#!/usr/bin/env bash
# Counts instead of times: the system calls per unit of each pass alone and
# of the whole chain (strace -c -f, when strace is installed), and the
# machine instructions per source byte of pass 1 (callgrind, when valgrind
# is installed). Counts do not move with the load of a shared machine.
#
#   bench/counts.sh [LAPACK_DIR]
#
# Trees: a generated program of UNITS units (default 1000), and with
# LAPACK_DIR its SRC directory read with /S, without and with the source
# index (/W). Instructions per byte are
# taken on the first FIRST_FILES (default 200) source files in name order.
# PROGRAMS: a directory holding MODLEX, MODLEX2 and MODLEX3 to count
# instead of this repository's Release build (BUILD_DIR, see bench_lib.sh).
# A unit is one STB file that pass 1 leaves.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"

lapack=${1:+$(cd "$1" && pwd)}
units=${UNITS:-1000}
first_files=${FIRST_FILES:-200}

build_programs
if [ -n "${PROGRAMS:-}" ]; then
  programs=$(cd "$PROGRAMS" && pwd)
  cp "$programs"/MODLEX "$programs"/MODLEX2 "$programs"/MODLEX3 "$work/chain/"
  cp "$programs/MODLEX" "$work/pass1/"
  cp "$programs/MODLEX2" "$work/pass2/"
  cp "$programs/MODLEX3" "$work/pass3/"
fi
have_strace=0
command -v strace >/dev/null && have_strace=1
have_valgrind=0
command -v valgrind >/dev/null && have_valgrind=1
[ "$have_strace" = 1 ] || echo "strace is not installed: no system call counts" >&2
[ "$have_valgrind" = 1 ] || echo "valgrind is not installed: no instruction counts" >&2

# syscalls SEED COMMAND...: the system calls COMMAND makes in a fresh run
# directory (empty, or a copy of SEED), children included; the directory
# stays as $work/run.
syscalls() {
  local seed=$1
  shift
  fresh_run_dir "$seed"
  (cd "$work/run" && strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1) || true
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

# per_unit COUNT UNITS
per_unit() {
  awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", c / n }'
}

# count_tree NAME FLAGS SOURCES...: one block of figures for one tree, the
# sources named as seen from a run directory.
count_tree() {
  local name=$1 flags=$2
  shift 2
  local sources=("$@")
  # shellcheck disable=SC2206  # FLAGS is empty or one flag
  local flag_list=($flags)
  fresh_run_dir -
  (cd "$work/run" && "$work/pass1/MODLEX" "${flag_list[@]}" "${sources[@]}" >/dev/null 2>&1) || true
  local stb_units
  stb_units=$(find "$work/run" -maxdepth 1 -name '*.STB' | wc -l)
  rm -rf "$work/seed1" && mv "$work/run" "$work/seed1"
  local bytes
  bytes=$(cd "$work/seed1" && cat "${sources[@]}" | wc -c)
  echo
  echo "$name${flags:+ $flags}: ${#sources[@]} files, $bytes bytes, $stb_units units"
  if [ "$have_strace" = 1 ] && [ "$stb_units" -gt 0 ]; then
    local pass1 pass2 pass3 chain
    pass1=$(syscalls - "$work/pass1/MODLEX" "${flag_list[@]}" "${sources[@]}")
    pass2=$(syscalls "$work/seed1" "$work/pass2/MODLEX2" /C '*.STB')
    rm -rf "$work/seed2" && mv "$work/run" "$work/seed2"
    pass3=$(syscalls "$work/seed2" "$work/pass3/MODLEX3" /C '*.STB')
    chain=$(syscalls - "$work/chain/MODLEX" "${flag_list[@]}" "${sources[@]}")
    printf '  system calls per unit: pass 1 %s, pass 2 %s, pass 3 %s, chain %s\n' \
      "$(per_unit "$pass1" "$stb_units")" "$(per_unit "$pass2" "$stb_units")" \
      "$(per_unit "$pass3" "$stb_units")" "$(per_unit "$chain" "$stb_units")"
    printf '  (totals: %s, %s, %s, %s)\n' "$pass1" "$pass2" "$pass3" "$chain"
  fi
  if [ "$have_valgrind" = 1 ]; then
    local first=("${sources[@]:0:$first_files}")
    local first_bytes instructions
    first_bytes=$(cd "$work/seed1" && cat "${first[@]}" | wc -c)
    fresh_run_dir -
    (cd "$work/run" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
      "$work/pass1/MODLEX" "${flag_list[@]}" "${first[@]}" >/dev/null 2>"$work/callgrind.txt") || true
    instructions=$(awk '/Collected :/ { print $NF }' "$work/callgrind.txt")
    printf '  pass 1 instructions per source byte, first %s files (%s bytes): %s\n' \
      "${#first[@]}" "$first_bytes" "$(awk -v i="$instructions" -v b="$first_bytes" \
      'BEGIN { printf "%.1f", i / b }')"
  fi
  rm -rf "$work/run" "$work/seed1" "$work/seed2"
}

prepare_sources "$units"
count_tree "generated program" "" "${sources[@]}"
count_tree "generated program" /S "${sources[@]}"
if [ -n "$lapack" ]; then
  mapfile -t lapack_sources < <(cd "$lapack/SRC" && printf '%s\n' *.f | LC_ALL=C sort)
  mkdir -p "$work/run"
  relative=$(realpath --relative-to="$work/run" "$lapack/SRC")
  count_tree "LAPACK SRC" /S "${lapack_sources[@]/#/$relative/}"
  count_tree "LAPACK SRC" "/S /W" "${lapack_sources[@]/#/$relative/}"
fi
