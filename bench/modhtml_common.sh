#!/usr/bin/env bash
# MODHTML on many units that share one COMMON block: what the index files
# cost it.
#
#   bench/modhtml_common.sh BUILD_DIR [UNITS] [--check]     (UNITS: 2000)
#
# Writes UNITS subroutines, one per source file, each declaring the one
# block /SHARED/ of 100 members (INTEGER, REAL and DOUBLE PRECISION, some
# arrays); one unit in 50 declares member 50 with another type, so that the
# block has a layout that most units share and a few that differ. Runs
# `MODLEX /W` on them once, then times `MODHTML /N '*.STB'` (no pictures)
# on the result with its index files and, in a copy without the index
# files, without them: RUNS (default 3) paired runs after one uncounted
# pair, each run into a new html folder (paired_runs.py). Prints the
# medians and the median of the pairwise ratios with / without. The goal
# is a ratio of at most 2; --check makes the exit status 1 above it.
# Work files go to a fresh directory under TMPDIR (default /tmp), removed
# at the end unless KEEP=1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-}
units=2000
check=0
for argument in "${@:2}"; do
  case $argument in
    --check) check=1 ;;
    *) units=$argument ;;
  esac
done
if [ -z "$build" ] || [ ! -x "$build/MODLEX" ] || [ ! -x "$build/MODHTML" ]; then
  echo "modhtml_common: skipped: no MODLEX and MODHTML in '${build}' (usage: $0 BUILD_DIR [UNITS] [--check])"
  exit 0
fi
if ! command -v python3 >/dev/null; then
  echo "modhtml_common: skipped: python3 is not installed"
  exit 0
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/modhtml_common.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
mkdir "$work/with" "$work/without"

# The program: Unnnnn.FOR, one subroutine each, fixed form, columns 1-72.
python3 - "$units" "$work/with" <<'EOF'
import sys

units, folder = int(sys.argv[1]), sys.argv[2]
members = ["M%03d" % k for k in range(1, 101)]


def type_of(k, unit):
    if k == 50 and unit % 50 == 0:
        return "INTEGER"  # the few units that differ: 4 bytes, not 8
    return ("INTEGER", "REAL", "DOUBLE PRECISION")[k % 3]


def continued(head, items):
    """A statement over as many lines as it needs, continued in column 6."""
    lines, line = [], "      " + head
    for i, item in enumerate(items):
        piece = item + ("," if i + 1 < len(items) else "")
        if len(line) + len(piece) + 1 > 72:
            lines.append(line)
            line = "     &" + piece
        else:
            line += ("" if line.endswith(" ") or line.endswith("&") else " ") + piece
    lines.append(line)
    return lines


for unit in range(1, units + 1):
    name = "U%05d" % unit
    text = ["      SUBROUTINE %s(X)" % name,
            "C     ONE OF %d UNITS THAT SHARE THE BLOCK /SHARED/" % units,
            "      DOUBLE PRECISION X"]
    by_type = {}
    for k in range(1, 101):
        member = members[k - 1] + ("(4)" if k % 7 == 0 else "")
        by_type.setdefault(type_of(k, unit), []).append(member)
    for declared, names in by_type.items():
        text += continued(declared + " ", names)
    text += continued("COMMON /SHARED/ ", members)
    text += ["      X = M001 + M002 + M%03d" % (unit % 100 + 1), "      END"]
    with open("%s/%s.FOR" % (folder, name), "w") as out:
        out.write("\n".join(text) + "\n")
EOF

cd "$work/with"
"$build/MODLEX" /W /Q '*.FOR' >"$work/modlex.txt" 2>&1 || {
  echo "modhtml_common: MODLEX /W failed:"
  tail -n 5 "$work/modlex.txt"
  exit 1
}
stb_files=$(find . -maxdepth 1 -name '*.STB' | wc -l)
index_files=$(find . -maxdepth 1 -name '*.IDX' | wc -l)
if [ "$stb_files" != "$units" ] || [ "$index_files" != "$units" ]; then
  echo "modhtml_common: MODLEX /W left $stb_files STB and $index_files index files for $units units"
  exit 1
fi
find . -maxdepth 1 -type f ! -name '*.IDX' -exec cp {} "$work/without/" \;

echo "MODHTML /N on $units units sharing one block of 100 members; A: with index files, B: without"
python3 "$here/paired_runs.py" --runs "${RUNS:-3}" --remove html "$work/with" "$work/without" \
  -- "$build/MODHTML" /N /Q '*.STB' | tee "$work/figures.txt" | sed "s|$work/||"
ratio=$(awk '/^ratio / { print $2 }' "$work/figures.txt")
echo "goal: with / without at most 2; measured $ratio"
if [ "$check" = 1 ] && awk -v r="$ratio" 'BEGIN { exit !(r > 2) }'; then
  exit 1
fi
exit 0
