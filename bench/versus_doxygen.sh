#!/usr/bin/env bash
# MODHTML side by side with doxygen on Reference LAPACK's SRC: the time of
# each site, pictures included, and the facts of doxygen's routine pages
# found on MODHTML's (bench/versus_doxygen.py, 20 routines).
#
#   bench/versus_doxygen.sh LAPACK_DIR          (skipped without doxygen)
#
# doxygen (Debian: apt-get install doxygen graphviz) runs with EXTRACT_ALL,
# SOURCE_BROWSER and call and caller graphs, on every processor, keeping
# its graphs' dot files (DOT_CLEANUP = NO) for the comparison. Everything
# goes to a fresh directory under TMPDIR, removed at the end unless KEEP=1.
# BUILD_DIR (default build).
set -euo pipefail
lapack=${1:-}
if [ -z "$lapack" ] || [ ! -d "$lapack/SRC" ]; then
  echo "skipped: give the folder of Reference LAPACK (with SRC/)"
  exit 0
fi
if ! command -v doxygen >/dev/null || ! command -v dot >/dev/null; then
  echo "skipped: doxygen and graphviz are needed (Debian: apt-get install doxygen graphviz)"
  exit 0
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-$repo/build}" && pwd)
source=$(cd "$lapack/SRC" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/versus_doxygen.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

mkdir -p "$work/modhtml"
cd "$work/modhtml"
src=$(realpath --relative-to=. "$source")
chain=$(seconds "$build/MODLEX" /S /W /Q "$src/*.f" "$src/*.F")
site=$(seconds "$build/MODHTML" /Q '*.STB')

cat >"$work/Doxyfile" <<DOXYFILE
INPUT = $source
FILE_PATTERNS = *.f *.F
EXTENSION_MAPPING = f=FortranFixed F=FortranFixed
OPTIMIZE_FOR_FORTRAN = YES
OUTPUT_DIRECTORY = $work/doxygen
GENERATE_LATEX = NO
EXTRACT_ALL = YES
EXTRACT_PRIVATE = YES
EXTRACT_STATIC = YES
SOURCE_BROWSER = YES
HAVE_DOT = YES
CALL_GRAPH = YES
CALLER_GRAPH = YES
DOT_CLEANUP = NO
DOT_NUM_THREADS = 0
NUM_PROC_THREADS = 0
QUIET = YES
WARNINGS = NO
DOXYFILE
doxygen_time=$(seconds doxygen "$work/Doxyfile")
printf 'doxygen                 %7.2f s\n' "$doxygen_time"
printf 'MODLEX /S /W            %7.2f s\n' "$chain"
printf 'MODHTML with pictures   %7.2f s  (%.3f of doxygen; with the chain %.3f)\n' "$site" \
  "$(awk -v a="$site" -v b="$doxygen_time" 'BEGIN { print a / b }')" \
  "$(awk -v a="$site" -v c="$chain" -v b="$doxygen_time" 'BEGIN { print (a + c) / b }')"
printf 'site sizes: MODHTML %s bytes, doxygen %s bytes, sources %s bytes\n' \
  "$(du -sb "$work/modhtml/html" | cut -f1)" "$(du -sb "$work/doxygen/html" | cut -f1)" \
  "$(cat "$source"/*.f "$source"/*.F | wc -c)"
python3 "$repo/bench/versus_doxygen.py" "$work/doxygen/html" "$work/doxygen/html" \
  "$work/modhtml/html" "$source" \
  dgesv dgetrf dgetrs dpotrf dpotrs dgeqrf dorgqr dsyev dgesvd dlaswp dlarfg dlarf dlacpy \
  dlaset ilaenv dtrtrs dgebrd zgesv sgels cheev
