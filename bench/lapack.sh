#!/usr/bin/env bash
# The whole chain on a real library, read with /S: Reference LAPACK's SRC
# (or any directory of .f files), against the file-system floor of the
# same work and against ftnchek's symbol-table and call-graph mode. The
# three commands run in turn, each in a fresh directory, and every ratio
# is taken pair by pair, so that a drift of the machine's speed touches
# all of them; the medians are printed.
#
#   bench/lapack.sh LAPACK_DIR [SUBDIRECTORY]    (default SUBDIRECTORY: SRC)
#
# The floor's manifest (units, their names and the units their external
# references reach) is read off the STB files of one chain run. The safe
# floor does the same file work as the floor, but as the chain must: no
# file named before it is complete (written without a name and linked,
# or through a work file and renamed), called-by records appended, every
# STB file read once by passes 2 and 3; and once more with each phase's
# files spread over four threads (safe4): the file work alone as passes
# that use threads could at best do it. ftnchek runs once on all the files
# and once on as many shares of them as the chain has threads (its four
# workers at most and the main thread, one core left to it; `xargs -P`),
# which is what a user with a machine of many cores does: the chain's wall
# and cpu seconds are paired with both. RUNS, BENCH_DIR and BUILD_DIR: see
# bench_lib.sh.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"

if [ $# -lt 1 ] || [ ! -d "$1/${2:-SRC}" ]; then
  echo "usage: bench/lapack.sh LAPACK_DIR [SUBDIRECTORY]: no such directory" >&2
  exit 2
fi
tree=$(cd "$1/${2:-SRC}" && pwd)
checker=(ftnchek -nocheck -quiet -symtab -calltree=reference -crossref=calls)
have_checker=0
command -v ftnchek >/dev/null && have_checker=1
# The chain's threads: as common/ordered_work.cc counts them, from the
# processors this script may use.
cores=$(nproc 2>/dev/null || echo 1)
workers=$((cores - 1 > 4 ? 4 : cores - 1))
shares=$((workers + 1))

build_programs
rm -rf "$work/real" && mkdir -p "$work/real"
cp "$tree"/*.f "$work/real/"
mapfile -t sources < <(cd "$work" && printf '../%s\n' real/*.f)

# One chain run for the manifest: per STB file its unit, its number of
# records and the names of its external references.
fresh_run_dir -
(cd "$work/run" && "$work/chain/MODLEX" /Q /S "${sources[@]}" >/dev/null 2>&1) || true
python3 - "$work/run" >"$work/real-units.lst" <<'PYTHON'
import os, sys
directory = sys.argv[1]
for name in sorted(os.listdir(directory)):
    if not name.endswith(".STB"):
        continue
    data = open(os.path.join(directory, name), "rb").read()
    records = [data[i:i + 38] for i in range(0, len(data) - 37, 38)]
    targets = [r[2:34].split(b"\0")[0].decode("latin-1") for r in records
               if r[36:37] == b"E" and r[37:38] in (b"F", b"S")]
    print(" ".join([name[:-4], str(len(records))] + (targets or [])))
PYTHON
units=$(wc -l <"$work/real-units.lst")
bytes=$(cat "$tree"/*.f | wc -c)
echo "tree: $tree, ${#sources[@]} files, $bytes bytes, $units units (STB files of a run with /S)"
# ftnchek's shares: the files dealt out in turn, so that each holds files
# of every size; share-list names the shares.
rm -rf "$work/shares" && mkdir -p "$work/shares"
printf '%s\n' "${sources[@]}" |
  awk -v shares="$shares" -v dir="$work/shares" '{ print > (dir "/" (NR - 1) % shares) }'
ls -d "$work"/shares/* >"$work/share-list"

f=$work/figures-real
mkdir -p "$f"
rm -f "$f"/*
for ((run = 0; run <= runs; run++)); do
  timed_once "$f/chain.all" - "$work/chain/MODLEX" /Q /S "${sources[@]}"
  timed_once "$f/floor.all" - "$work/tools/file_floor" 123 "$work/real-units.lst" "${sources[@]}"
  timed_once "$f/safe.all" - "$work/tools/file_floor" S "$work/real-units.lst" "${sources[@]}"
  timed_once "$f/safe4.all" - "$work/tools/file_floor" S4 "$work/real-units.lst" "${sources[@]}"
  if [ "$have_checker" = 1 ]; then
    timed_once "$f/checker.all" - "${checker[@]}" "${sources[@]}"
    timed_once "$f/shares.all" - xargs -P "$shares" -I{} -a "$work/share-list" \
      sh -c 'exec xargs -a "$0" "$@"' {} "${checker[@]}"
  fi
done
for name in chain floor safe safe4 checker shares; do
  [ -f "$f/$name.all" ] && tail -n +2 "$f/$name.all" >"$f/$name"
done

# pairwise NUMERATOR DENOMINATOR [COLUMN]: the median of the run-by-run
# ratios of wall seconds (COLUMN 2: of cpu seconds).
pairwise() {
  paste "$f/$1" "$f/$2" | awk -v c="${3:-1}" '{ print $c / $(c + 4) }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-10s %9s %9s\n' "" "wall s" "cpu s"
for name in chain floor safe safe4 checker shares; do
  [ -f "$f/$name" ] && printf '%-10s %9.3f %9.3f\n' "$name" "$(median "$f/$name" 1)" "$(median "$f/$name" 2)"
done
echo "chain / floor (median of pairs):   $(pairwise chain floor)"
echo "chain / safe floor (median of pairs): $(pairwise chain safe)"
echo "safe floor / floor (median of pairs): $(pairwise safe floor)"
echo "safe floor on 4 threads / floor (median of pairs): $(pairwise safe4 floor)"
if [ "$have_checker" = 1 ]; then
  echo "chain / ftnchek (median of pairs): $(pairwise chain checker), cpu $(pairwise chain checker 2)"
  echo "chain / ftnchek on $shares shares at once (median of pairs):" \
    "$(pairwise chain shares), cpu $(pairwise chain shares 2)"
  echo "safe floor / ftnchek (median of pairs): $(pairwise safe checker)"
  echo "safe floor on 4 threads / ftnchek (median of pairs): $(pairwise safe4 checker)"
else
  echo "ftnchek is not installed: no pairing with it" >&2
fi
