#!/usr/bin/env bash
# Times MODLEX on synthetic Fortran programs of several sizes: each pass
# alone, the whole chain as one command, and the file-system floor, every
# run in a fresh directory. Prints medians of wall and cpu seconds, peak
# memory, the ratio to the floor and the time per unit.
#
#   bench/bench.sh [UNITS...]      (default: 1000 5000 20000)
#
# RUNS, BENCH_DIR and BUILD_DIR: see bench_lib.sh.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"

if [ $# -gt 0 ]; then sizes=("$@"); else sizes=(1000 5000 20000); fi

# row NAME FIGURES FLOOR_FIGURES UNITS: one line of the table; FLOOR_FIGURES
# "-" for the floor's own rows.
row() {
  local name=$1 figures=$2 floor=$3 units=$4
  local wall cpu peak ratio="" per_unit
  wall=$(median "$figures" 1)
  cpu=$(median "$figures" 2)
  peak=$(median "$figures" 3)
  if [ "$floor" != - ]; then
    ratio=$(awk -v a="$wall" -v b="$(median "$floor" 1)" 'BEGIN { printf "%.2f", a / b }')
  fi
  per_unit=$(awk -v w="$wall" -v n="$units" 'BEGIN { printf "%.1f", w / n * 1e6 }')
  printf '%-22s %9.3f %9.3f %9.1f %9s %10s\n' "$name" "$wall" "$cpu" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$ratio" "$per_unit"
}

bench_size() {
  local units=$1
  local f=$work/figures-$units
  mkdir -p "$f"
  prepare_sources "$units"
  local manifest=../src-$units/units.lst

  timed_runs "$f/floor" - "$work/tools/file_floor" 123 "$manifest" "${sources[@]}" "${includes[@]}"
  timed_runs "$f/floor1" - "$work/tools/file_floor" 1 "$manifest" "${sources[@]}" "${includes[@]}"
  rm -rf "$work/seed-floor" && mv "$work/run" "$work/seed-floor"
  timed_runs "$f/floor2" "$work/seed-floor" "$work/tools/file_floor" 2 "$manifest"
  timed_runs "$f/floor3" - "$work/tools/file_floor" 3 "$manifest"

  timed_runs "$f/pass1" - "$work/pass1/MODLEX" "${sources[@]}"
  rm -rf "$work/seed1" && mv "$work/run" "$work/seed1"
  timed_runs "$f/pass2" "$work/seed1" "$work/pass2/MODLEX2" /C '*.STB'
  rm -rf "$work/seed2" && mv "$work/run" "$work/seed2"
  timed_runs "$f/pass3" "$work/seed2" "$work/pass3/MODLEX3" /C '*.STB'
  timed_runs "$f/chain" - "$work/chain/MODLEX" "${sources[@]}"

  echo
  echo "$source_summary; medians of $runs runs"
  printf '%-22s %9s %9s %9s %9s %10s\n' step "wall s" "cpu s" "peak MiB" "x floor" "us/unit"
  row "floor" "$f/floor" - "$units"
  row "floor 1: read, STB" "$f/floor1" - "$units"
  row "floor 2: references" "$f/floor2" - "$units"
  row "floor 3: reports" "$f/floor3" - "$units"
  row "MODLEX (pass 1)" "$f/pass1" "$f/floor1" "$units"
  row "MODLEX2 (pass 2)" "$f/pass2" "$f/floor2" "$units"
  row "MODLEX3 (pass 3)" "$f/pass3" "$f/floor3" "$units"
  row "chain" "$f/chain" "$f/floor" "$units"
  chain_per_unit[$units]=$(awk -v w="$(median "$f/chain" 1)" -v n="$units" \
    'BEGIN { printf "%.2f", w / n * 1e6 }')
  rm -rf "$work/run" "$work/seed1" "$work/seed2" "$work/seed-floor"
}

build_programs
declare -A chain_per_unit
for units in "${sizes[@]}"; do
  bench_size "$units"
done

echo
line="chain time per unit (us):"
for units in "${sizes[@]}"; do
  line+=" $units: ${chain_per_unit[$units]}"
done
first=${sizes[0]}
last=${sizes[${#sizes[@]} - 1]}
echo "$line; at $last against $first: $(awk -v a="${chain_per_unit[$last]}" \
  -v b="${chain_per_unit[$first]}" 'BEGIN { printf "%.2f", a / b }')x"
