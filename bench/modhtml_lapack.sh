#!/usr/bin/env bash
# MODHTML on a large real program: Reference LAPACK's SRC folder (2,000
# units). Runs the chain with index files, then times in turn, RUNS times
# each (median wall seconds printed): the chain itself, the site without
# pictures (/N) and with them; then checks the site's links and its call
# edges against the called-by records (build/html/site_check).
#
#   bench/modhtml_lapack.sh LAPACK_DIR        (skipped when it is absent)
#
# RUNS (default 5), BUILD_DIR (default build), BENCH_DIR (default
# /tmp/modhtml-bench).
set -euo pipefail
lapack=${1:-}
if [ -z "$lapack" ] || [ ! -d "$lapack/SRC" ]; then
  echo "skipped: give the folder of Reference LAPACK (with SRC/)"
  exit 0
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
work=${BENCH_DIR:-/tmp/modhtml-bench}
runs=${RUNS:-5}
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target MODLEX MODLEX2 MODLEX3 MODHTML site_check >/dev/null

rm -rf "$work" && mkdir -p "$work/run"
cp "$build"/MODLEX "$build"/MODLEX2 "$build"/MODLEX3 "$build"/MODHTML "$work/"
src=$(realpath --relative-to="$work/run" "$lapack/SRC")
cd "$work/run"
chain=("$work/MODLEX" /S /W /Q "$src/*.f" "$src/*.F")
"${chain[@]}" >/dev/null 2>&1

# seconds COMMAND...: the wall seconds of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >chain.times; : >plain.times; : >pictures.times
for _ in $(seq "$runs"); do
  seconds "${chain[@]}" >>chain.times
  seconds "$work/MODHTML" /Q /N /Osite-plain '*.STB' >>plain.times
  seconds "$work/MODHTML" /Q /Osite '*.STB' >>pictures.times
done
c=$(median <chain.times) p=$(median <plain.times) q=$(median <pictures.times)
printf 'chain           %8.3f s\n' "$c"
printf 'site, /N        %8.3f s  %.2f x the chain\n' "$p" "$(awk -v a="$p" -v b="$c" 'BEGIN { print a / b }')"
printf 'site, pictures  %8.3f s  %.2f x the chain\n' "$q" "$(awk -v a="$q" -v b="$c" 'BEGIN { print a / b }')"
"$build/html/site_check" site ./*.STB | tail -n 3
