#!/usr/bin/env bash
# Pairs the whole MODLEX chain with ftnchek doing comparable symbol-table
# and call-graph work on the same synthetic sources: the two run in turn,
# each in a fresh directory, and the ratio of their wall times is taken
# pair by pair, so that a drift of the machine's speed touches both.
#
#   bench/versus_checker.sh [UNITS]    (default: 5000)
#
# RUNS, BENCH_DIR and BUILD_DIR: see bench_lib.sh.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"

units=${1:-5000}
checker=(ftnchek -nocheck -quiet -symtab -calltree=reference -crossref=calls)

if ! command -v ftnchek >/dev/null; then
  if [ "$(id -u)" != 0 ]; then
    echo "ftnchek is missing: apt-get install ftnchek" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y ftnchek >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y ftnchek >/dev/null; }
fi

build_programs
prepare_sources "$units"
f=$work/figures-versus-$units
mkdir -p "$f"
rm -f "$f/chain.all" "$f/checker.all"
for ((run = 0; run <= runs; run++)); do
  timed_once "$f/chain.all" - "$work/chain/MODLEX" "${sources[@]}"
  timed_once "$f/checker.all" - "${checker[@]}" "${sources[@]}"
done
# The first pair warmed the caches and is not counted.
tail -n +2 "$f/chain.all" >"$f/chain"
tail -n +2 "$f/checker.all" >"$f/checker"
paste "$f/chain" "$f/checker" | awk '{ print $5 / $1 }' >"$f/ratios"

echo "$source_summary; medians of $runs pairs"
printf '%-10s %9s %9s %9s\n' "" "wall s" "cpu s" "peak MiB"
for side in chain checker; do
  printf '%-10s %9.3f %9.3f %9.1f\n' "$side" "$(median "$f/$side" 1)" "$(median "$f/$side" 2)" \
    "$(awk -v k="$(median "$f/$side" 3)" 'BEGIN { print k / 1024 }')"
done
printf 'checker wall / chain wall: median %.2f (pairs: %s)\n' "$(median "$f/ratios" 1)" \
  "$(tr '\n' ' ' <"$f/ratios" | sed 's/ $//')"
