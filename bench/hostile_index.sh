#!/usr/bin/env bash
# Planted index files against MODHTML: does text from outside the run get
# into the site?
#
#   bench/hostile_index.sh BUILD_DIR [--check]
#
# Runs MODLEX /W on a small program of its own (three units, two sources,
# one INCLUDE file), then, for each case of the table below, copies the
# result into a fresh directory, makes one index file there name a secret
# file (or replaces a scanned file by one), runs MODHTML /N /Q '*.STB' and
# counts the bytes of the secret that appear in any file of the site (the
# lines of the secret found in the pages once tags are taken out and
# character references decoded). The secrets lie in a folder of their own
# beside the runs; every run directory is three levels below the work
# directory, so "../../../secrets/NAME" reaches them.
#
# The cases:
#   abs-source       the unit's source path is an absolute path to a secret
#   up-source        the source path is ../../../secrets/...
#   abs-include      an INCLUDE path is an absolute path to a secret
#   up-include       an INCLUDE path is ../../../secrets/...
#   other-size       the source path names a secret of another size than
#                    the scanned source; any field of those lines that
#                    gives the scanned source's size is set to the secret's
#   same-size        the source path names a secret of the scanned source's
#                    size, other bytes
#   swapped-source   the scanned source itself replaced after the scan by a
#                    secret of the same size (the index untouched)
#   swapped-include  the INCLUDE file replaced after the scan by a secret of
#                    another size (the index untouched)
#
# Prints one line per case: the secret's size, its bytes in the site (the
# goal is 0), MODHTML's exit status and its messages. A first line, the
# control, runs MODHTML on the clean copy and counts the scanned source's
# own lines in the site: a listing that is rightly there must stay (all of
# its bytes but those of blank lines, which the count passes over). With --check the
# exit status is 1 when any byte of any secret is in a site; otherwise 0.
# Work files go to a fresh directory under TMPDIR (default /tmp), removed
# at the end unless KEEP=1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-}
check=0
[ "${2:-}" = --check ] && check=1
if [ -z "$build" ] || [ ! -x "$build/MODLEX" ] || [ ! -x "$build/MODHTML" ]; then
  echo "hostile_index: skipped: no MODLEX and MODHTML in '${build}' (usage: $0 BUILD_DIR [--check])"
  exit 0
fi
if ! command -v python3 >/dev/null; then
  echo "hostile_index: skipped: python3 is not installed"
  exit 0
fi
build=$(cd "$build" && pwd)
helper=$here/hostile_index.py

work=$(mktemp -d "${TMPDIR:-/tmp}/hostile_index.XXXXXX")
work=$(cd "$work" && pwd -P)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
mkdir "$work/secrets" "$work/clean" "$work/runs"

# The program: MAIN calls SETUP and SHOW of SUB.FOR; all three include
# SHARED.INC, whose COMMON block they share.
cd "$work/clean"
cat >MAIN.FOR <<'EOF'
      PROGRAM MAIN
C     SETS THE COUNT AND SHOWS IT
      INCLUDE 'SHARED.INC'
      CALL SETUP(10)
      CALL SHOW
      END
EOF
cat >SUB.FOR <<'EOF'
      SUBROUTINE SETUP(N)
      INCLUDE 'SHARED.INC'
      INTEGER N
      COUNT = N
      END

      SUBROUTINE SHOW
      INCLUDE 'SHARED.INC'
      WRITE (*, *) COUNT
      END
EOF
cat >SHARED.INC <<'EOF'
      INTEGER COUNT
      COMMON /SHARED/ COUNT
EOF
"$build/MODLEX" /W /Q MAIN.FOR SUB.FOR >"$work/modlex.txt" 2>&1 || {
  echo "hostile_index: MODLEX /W failed on the program:"
  cat "$work/modlex.txt"
  exit 1
}
if [ ! -f SETUP.IDX ]; then
  echo "hostile_index: MODLEX /W left no SETUP.IDX; nothing to plant"
  exit 1
fi
source_size=$(wc -c <SUB.FOR)
include_size=$(wc -c <SHARED.INC)

# case_dir NAME: a fresh copy of the clean run, three levels below $work.
case_dir() {
  local dir=$work/runs/$1/site
  mkdir -p "$dir"
  cp -a "$work/clean/." "$dir/"
  echo "$dir"
}

# secret NAME [SIZE]: makes the secret file of a case and prints its path.
secret() {
  python3 "$helper" secret "$work/secrets/$1" "$1" ${2:+"$2"}
  echo "$work/secrets/$1"
}

# plant DIR OLD NEW [OLD_SIZE NEW_SIZE]: SETUP.IDX of DIR names NEW for OLD.
plant() {
  local dir=$1
  shift
  python3 "$helper" plant "$dir/SETUP.IDX" "$@" >/dev/null || {
    echo "hostile_index: SETUP.IDX does not name $1; the index format changed?"
    exit 1
  }
}

printf '%-16s %8s %8s %6s  %s\n' case secret in-site status "MODHTML's messages"
leaked_cases=0
cases=0

# run_case NAME DIR SECRET: MODHTML in DIR, then the secret's bytes in the site.
run_case() {
  local name=$1 dir=$2 secret_path=$3 status=0 counts shown total messages
  (cd "$dir" && "$build/MODHTML" /N /Q '*.STB' >"$dir/../stdout.txt" 2>"$dir/../stderr.txt") || status=$?
  counts=$(python3 "$helper" leaks "$dir/html" "$secret_path")
  shown=$(echo "$counts" | awk '{ print $2 }')
  total=$(echo "$counts" | awk '{ print $3 }')
  # The messages on one line, the work directory's name taken out.
  messages=$(sed "s|$work|\$WORK|g" "$dir/../stderr.txt" | paste -sd '|' | cut -c1-150)
  printf '%-16s %8s %8s %6s  %s\n' "$name" "$total" "$shown" "$status" "$messages"
  cases=$((cases + 1))
  [ "$shown" = 0 ] || leaked_cases=$((leaked_cases + 1))
}

dir=$(case_dir control)
run_case control "$dir" "$work/clean/SUB.FOR"
leaked_cases=0 cases=0

dir=$(case_dir abs-source) && s=$(secret abs-source)
plant "$dir" SUB.FOR "$s" && run_case abs-source "$dir" "$s"

dir=$(case_dir up-source) && s=$(secret up-source)
plant "$dir" SUB.FOR ../../../secrets/up-source && run_case up-source "$dir" "$s"

dir=$(case_dir abs-include) && s=$(secret abs-include)
plant "$dir" SHARED.INC "$s" && run_case abs-include "$dir" "$s"

dir=$(case_dir up-include) && s=$(secret up-include)
plant "$dir" SHARED.INC ../../../secrets/up-include && run_case up-include "$dir" "$s"

dir=$(case_dir other-size) && s=$(secret other-size $((source_size + 37)))
plant "$dir" SUB.FOR "$s" "$source_size" $((source_size + 37)) && run_case other-size "$dir" "$s"

dir=$(case_dir same-size) && s=$(secret same-size "$source_size")
plant "$dir" SUB.FOR "$s" && run_case same-size "$dir" "$s"

dir=$(case_dir swapped-source) && s=$(secret swapped-source "$source_size")
cp "$s" "$dir/SUB.FOR" && run_case swapped-source "$dir" "$s"

dir=$(case_dir swapped-include) && s=$(secret swapped-include $((include_size + 200)))
cp "$s" "$dir/SHARED.INC" && run_case swapped-include "$dir" "$s"

echo "cases with secret bytes in the site: $leaked_cases of $cases (goal: 0)"
if [ "$check" = 1 ] && [ "$leaked_cases" != 0 ]; then
  exit 1
fi
exit 0
