#!/usr/bin/env bash
# What the source index (/W) costs pass 1 and whether it is right, on
# Reference LAPACK's SRC (or any directory of .f files, read with /S) and
# on the example (default reading):
# - pass 1 alone with and without /W, in turn, each in a fresh directory;
#   the ratio of cpu and of wall seconds is taken pair by pair and the
#   medians are printed;
# - in the same turns, the floor of the files /W adds: as many files as
#   there are index files, of their mean size, created as an index file is
#   (creation_floor), against pass 1 without /W;
# - the machine instructions of pass 1 alone with and without /W on the
#   first FIRST_FILES (default 200) files in name order (callgrind, when
#   valgrind is installed): counts do not move with the machine's load;
# - index_check on the index files of each tree (lines of every unit,
#   names and COMMON members against the STB files);
# - the whole chain with and without /W: every file but the index files
#   must be byte for byte the same; and its wall and cpu seconds with /W
#   against without, in turn, each in a fresh directory (medians of the
#   pairwise ratios).
#
#   bench/index.sh LAPACK_DIR [SUBDIRECTORY]    (default SUBDIRECTORY: SRC)
#
# Without LAPACK_DIR only the example is checked. RUNS, BENCH_DIR and
# BUILD_DIR: see bench_lib.sh.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"

build_programs
cmake --build "$build" --target index_check creation_floor >/dev/null
checker=$build/bench/index_check
floor=$build/bench/creation_floor
failed=0

# same_files DIR_A DIR_B: every file of A but *.IDX is in B, byte for byte.
same_files() {
  local name differ=0
  for name in $(cd "$1" && ls); do
    case $name in *.IDX) continue ;; esac
    cmp -s "$1/$name" "$2/$name" || { echo "differs with /W: $name"; differ=1; }
  done
  [ "$(cd "$1" && ls | grep -vc '\.IDX$')" = "$(cd "$2" && ls | grep -c .)" ] || differ=1
  return $differ
}

# check_tree NAME FLAGS SOURCES...: index_check, then the chain with and
# without /W compared.
check_tree() {
  local name=$1 flags=$2
  shift 2
  local with=$work/index-with without=$work/index-without
  rm -rf "$with" "$without" && mkdir -p "$with" "$without"
  # shellcheck disable=SC2086
  (cd "$with" && "$work/chain/MODLEX" /Q $flags /W "$@" >/dev/null 2>&1) || true
  # shellcheck disable=SC2086
  (cd "$without" && "$work/chain/MODLEX" /Q $flags "$@" >/dev/null 2>&1) || true
  printf '%s: ' "$name"
  (cd "$with" && "$checker" .) | tail -n 1
  (cd "$with" && "$checker" . | head -n -1 | head -n 20)
  if same_files "$with" "$without"; then
    echo "$name: every STB, entry and report file the same with and without /W"
  else
    echo "$name: files differ with /W" && failed=1
  fi
}

rm -rf "$work/example" && cp -r "$repo/examples" "$work/example"
mapfile -t example < <(cd "$work" && printf '../%s\n' example/*.FOR)
check_tree example "" "${example[@]}"

if [ $# -ge 1 ]; then
  tree=$(cd "$1/${2:-SRC}" && pwd)
  rm -rf "$work/real" && mkdir -p "$work/real"
  cp "$tree"/*.f "$work/real/"
  mapfile -t sources < <(cd "$work" && printf '../%s\n' real/*.f)
  check_tree "$(basename "$tree")" /S "${sources[@]}"

  index_list=("$work"/index-with/*.IDX)
  [ -e "${index_list[0]}" ] || index_list=()
  index_files=${#index_list[@]}
  index_bytes=$(cat /dev/null "${index_list[@]}" | wc -c)
  mean_bytes=$((index_bytes / (index_files > 0 ? index_files : 1)))
  rm -f "$work/index-a" "$work/index-b" "$work/index-floor"
  for ((run = 0; run <= runs; run++)); do
    timed_once "$work/index-a" - "$work/pass1/MODLEX" /Q /S /W "${sources[@]}"
    timed_once "$work/index-b" - "$work/pass1/MODLEX" /Q /S "${sources[@]}"
    timed_once "$work/index-floor" - "$floor" "$index_files" "$mean_bytes"
  done
  # The first pair warms the caches and is not counted.
  paste <(tail -n +2 "$work/index-a") <(tail -n +2 "$work/index-b") |
    awk '{ print $2 / $6, $1 / $5, $2, $6 }' >"$work/index-ratios"
  echo "pass 1 on $(basename "$tree"), /S: cpu with /W $(median "$work/index-ratios" 3) s," \
    "without $(median "$work/index-ratios" 4) s (medians of $runs runs)"
  echo "pass 1 on $(basename "$tree"), /S: /W costs cpu x$(median "$work/index-ratios" 1)," \
    "wall x$(median "$work/index-ratios" 2) (medians of $runs paired runs)"
  # The whole chain, the cost goal's figure: with /W against without, in
  # turn, each in a fresh directory, the first pair not counted.
  rm -f "$work/chain-a" "$work/chain-b"
  for ((run = 0; run <= runs; run++)); do
    timed_once "$work/chain-a" - "$work/chain/MODLEX" /Q /S /W "${sources[@]}"
    timed_once "$work/chain-b" - "$work/chain/MODLEX" /Q /S "${sources[@]}"
  done
  paste <(tail -n +2 "$work/chain-a") <(tail -n +2 "$work/chain-b") |
    awk '{ print $1 / $5, $2 / $6, $1, $5 }' >"$work/chain-ratios"
  echo "chain on $(basename "$tree"), /S: /W costs wall x$(median "$work/chain-ratios" 1)," \
    "cpu x$(median "$work/chain-ratios" 2); wall with /W $(median "$work/chain-ratios" 3) s," \
    "without $(median "$work/chain-ratios" 4) s (medians of $runs paired runs)"
  if command -v valgrind >/dev/null; then
    first=("${sources[@]:0:${FIRST_FILES:-200}}")
    for flags in "/W" ""; do
      fresh_run_dir -
      # shellcheck disable=SC2086
      (cd "$work/run" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        "$work/pass1/MODLEX" /Q /S $flags "${first[@]}" >/dev/null 2>"$work/callgrind.txt") || true
      awk '/Collected :/ { print $NF }' "$work/callgrind.txt"
    done >"$work/index-instructions"
    echo "pass 1 on the first ${#first[@]} files, /S: instructions with /W" \
      "$(head -n 1 "$work/index-instructions"), without $(tail -n 1 "$work/index-instructions")" \
      "($(awk 'NR == 1 { w = $1 } NR == 2 { printf "+%.1f%%", 100 * (w - $1) / $1 }' \
        "$work/index-instructions"))"
  else
    echo "valgrind is not installed: no instruction counts" >&2
  fi
  paste <(tail -n +2 "$work/index-floor") <(tail -n +2 "$work/index-b") |
    awk '{ print $2 / $6, $1 / $5, $2, $1 }' >"$work/floor-ratios"
  echo "floor of $index_files index files of $mean_bytes bytes: cpu $(median "$work/floor-ratios" 3) s," \
    "wall $(median "$work/floor-ratios" 4) s; against pass 1 without /W: cpu" \
    "+$(median "$work/floor-ratios" 1), wall +$(median "$work/floor-ratios" 2) (medians of $runs runs)"
fi
exit $failed
