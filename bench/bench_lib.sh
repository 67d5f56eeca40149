# Shared by bench.sh and versus_checker.sh (sourced, not run): the Release
# build, the work directory with its program copies and generated sources,
# fresh run directories, and the timing of one command.
#
# Environment: RUNS (default 5) counted runs per figure, after one that is
# not counted; BENCH_DIR (default /tmp/modlex-bench) the work directory;
# BUILD_DIR (default build-bench in the repository) the Release build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
work=${BENCH_DIR:-/tmp/modlex-bench}
runs=${RUNS:-5}

# Builds the programs in Release mode and copies them into the work
# directory: chain/ holds all three passes, pass1/ to pass3/ one each, so
# that a pass run from there finds no successor and ends after its work.
build_programs() {
  local options=(-DCMAKE_BUILD_TYPE=Release)
  [ -f /usr/include/gtest/gtest.h ] || options+=(-DMODLEX_TESTS=OFF)
  cmake -S "$repo" -B "$build" "${options[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" \
    --target MODLEX MODLEX2 MODLEX3 fortran_generator file_floor timed_run >/dev/null
  mkdir -p "$work"/{chain,pass1,pass2,pass3,tools}
  cp "$build"/MODLEX "$build"/MODLEX2 "$build"/MODLEX3 "$work/chain/"
  cp "$build/MODLEX" "$work/pass1/"
  cp "$build/MODLEX2" "$work/pass2/"
  cp "$build/MODLEX3" "$work/pass3/"
  cp "$build/bench/fortran_generator" "$build/bench/file_floor" "$build/bench/timed_run" \
    "$work/tools/"
}

# Writes the program of $1 units into $work/src-$1 and sets `sources`
# (the .FOR files) and `includes` (the .INC files) as seen from a run
# directory, and `source_summary` (the generator's count of units, files
# and lines).
prepare_sources() {
  local units=$1
  rm -rf "$work/src-$units"
  source_summary=$("$work/tools/fortran_generator" "$units" "$work/src-$units" 2>&1)
  mapfile -t sources < <(cd "$work" && printf '../%s\n' src-"$units"/*.FOR)
  mapfile -t includes < <(cd "$work" && printf '../%s\n' src-"$units"/*.INC)
}

# Makes $work/run a fresh directory: empty, or a copy of directory $1.
fresh_run_dir() {
  rm -rf "$work/run"
  mkdir "$work/run"
  if [ "$1" != - ]; then
    cp -a "$1/." "$work/run/"
  fi
}

# timed_once FIGURES SEED COMMAND...: runs COMMAND once in a fresh run
# directory (empty, or a copy of SEED) and appends "wall cpu peak_kib
# status" to FIGURES. Messages go to $work/messages.txt; the directory
# stays as $work/run.
timed_once() {
  local figures=$1 seed=$2
  shift 2
  fresh_run_dir "$seed"
  (cd "$work/run" && "$work/tools/timed_run" "$figures" "$@" \
    >/dev/null 2>"$work/messages.txt")
  # A pass run alone ends with status 1 when it finds no successor to
  # start: that is the run meant, and no warning.
  if [ "$(tail -n 1 "$figures" | awk '{ print $4 }')" != 0 ] &&
    ! tail -n 1 "$work/messages.txt" | grep -q '^Cannot start .*/MODLEX[23] (2; No such file or directory)$'; then
    echo "warning: $1 ended with a nonzero status; see $work/messages.txt" >&2
  fi
}

# timed_runs FIGURES SEED COMMAND...: timed_once once uncounted, then
# $runs times; FIGURES keeps the counted runs.
timed_runs() {
  local figures=$1
  shift
  rm -f "$figures" "$figures.all"
  local run
  for ((run = 0; run <= runs; run++)); do
    timed_once "$figures.all" "$@"
  done
  tail -n +2 "$figures.all" >"$figures"
  rm -f "$figures.all"
}

# median FIGURES COLUMN: the median of that column.
median() {
  awk -v column="$2" '{ print $column }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
