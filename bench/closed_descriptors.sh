#!/usr/bin/env bash
# The chain started without standard input, output or error, and with the
# check of the directory lock failing: does every run end?
#
#   bench/closed_descriptors.sh BUILD_DIR [--check]
#
# Each case runs `MODLEX /W HEAT.FOR SOLVER.FOR UTIL.FOR` (the example) in
# a fresh directory under TMPDIR with a time limit (LIMIT seconds, default
# 10; at the limit timeout(1) ends the whole process group, and after one
# more second kills it):
#   open             nothing closed (the control)
#   stdin closed     <&-, as cron and some CI runners start a command
#   stdout closed    >&-
#   stderr closed    2>&-
#   all closed       <&- >&- 2>&-
#   stale variable   MODLEX_DIRECTORY_LOCK=99 in the environment, a
#                    descriptor that is not open
#   fstat, pass 2    the first fstat-family call (fstat, newfstatat, statx)
#   fstat, pass 3    that the next pass makes on the descriptor of the lock
#                    it inherits fails with EIO (strace's fault injection)
#
# The call of the fstat cases is found in a traced clean run: the lock's
# descriptor is the value of MODLEX_DIRECTORY_LOCK in the environment of
# the pass's execve, and the call's number is counted as strace counts
# for `when=`: per system call and per process, from the process's start,
# across its execs (the passes replace one another in one process). Pass
# 1 then runs on one processor (taskset), so that the pass makes every call
# from its one thread. Without strace (or taskset) those cases are skipped.
#
# Prints per case whether it ended within the limit, its wall seconds, its
# exit status (124: ended at the limit), the reports it left and its last
# message. The goal is every chain ended within one second; --check makes
# the exit status 1 when one did not.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-}
check=0
[ "${2:-}" = --check ] && check=1
limit=${LIMIT:-10}
if [ -z "$build" ] || [ ! -x "$build/MODLEX" ] || [ ! -x "$build/MODLEX2" ] ||
  [ ! -x "$build/MODLEX3" ]; then
  echo "closed_descriptors: skipped: no MODLEX, MODLEX2 and MODLEX3 in '${build}' (usage: $0 BUILD_DIR [--check])"
  exit 0
fi
build=$(cd "$build" && pwd)
examples=$here/../examples
for name in HEAT.FOR SOLVER.FOR UTIL.FOR GRID.INC; do
  if [ ! -f "$examples/$name" ]; then
    echo "closed_descriptors: skipped: the example $examples/$name is missing"
    exit 0
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/closed_descriptors.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
sources=(HEAT.FOR SOLVER.FOR UTIL.FOR)

# fresh NAME: a new run directory holding the example; prints its path.
fresh() {
  local dir=$work/$1
  mkdir "$dir"
  cp "$examples"/HEAT.FOR "$examples"/SOLVER.FOR "$examples"/UTIL.FOR "$examples"/GRID.INC "$dir/"
  echo "$dir"
}

printf '%-15s %-5s %8s %6s %7s  %s\n' case ended seconds status reports "last message"
late=0

# run_case NAME REDIRECTIONS [PREFIX...]: the chain in a fresh directory
# under the limit, its standard descriptors as REDIRECTIONS make them (a
# closed standard error leaves no message to show), PREFIX before the
# program (an environment setting, strace).
run_case() {
  local name=$1 redirections=$2 dir status=0 start end seconds ended reports message
  shift 2
  dir=$(fresh "${name// /-}")
  start=$EPOCHREALTIME
  # The redirections come last, so that they win over the defaults before
  # them: standard output to a file, standard error to a file.
  (cd "$dir" && eval 'timeout -k 1 "$limit" "$@" "$build/MODLEX" /W "${sources[@]}"' \
    '>"$work/stdout.txt" 2>"$work/stderr.txt" </dev/null' "$redirections") || status=$?
  end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  ended=yes
  [ "$status" = 124 ] || [ "$status" = 137 ] && ended=no
  awk -v s="$seconds" 'BEGIN { exit !(s > 1) }' && late=$((late + 1))
  reports=$(find "$dir" -maxdepth 1 -name '*.RPT' | wc -l)
  message=$(grep -v '^ *$' "$work/stderr.txt" | tail -n 1 | cut -c1-70 || true)
  printf '%-15s %-5s %8s %6s %7s  %s\n' "$name" "$ended" "$seconds" "$status" "$reports" "$message"
  rm -f "$work/stdout.txt" "$work/stderr.txt"
}

run_case open ""
run_case "stdin closed" "<&-"
run_case "stdout closed" ">&-"
run_case "stderr closed" "2>&-"
run_case "all closed" "<&- >&- 2>&-"
run_case "stale variable" "" env MODLEX_DIRECTORY_LOCK=99

# lock_check_call TRACE PASS: "SYSCALL N" of the first fstat-family call
# on the inherited lock's descriptor in pass PASS (2 or 3), N counted per
# system call from the start of the traced process; nothing when there is
# none.
lock_check_call() {
  awk -v pass="$2" '
    match($0, /^[0-9]+ +[a-z0-9_]+\(/) {
      call = substr($0, RSTART, RLENGTH - 1)
      sub(/^[0-9]+ +/, "", call)
      count[call]++
      if (call == "execve" && $0 ~ /= 0$/ && ++execs == pass) {
        lock = ""
        if (match($0, /"MODLEX_DIRECTORY_LOCK=[0-9]+"/))
          lock = substr($0, RSTART + 23, RLENGTH - 24)
      }
      if (execs == pass && lock != "" &&
          (call == "fstat" || call == "newfstatat" || call == "statx")) {
        argument = $0
        sub(/^[0-9]+ +[a-z0-9_]+\(/, "", argument)
        sub(/,.*/, "", argument)
        if (argument == lock) { print call, count[call]; exit }
      }
    }' "$1"
}

if ! command -v strace >/dev/null || ! command -v taskset >/dev/null; then
  echo "fstat cases skipped: strace or taskset is not installed"
else
  dir=$(fresh traced)
  (cd "$dir" && taskset -c 0 strace -f -qq -v -o "$work/trace.txt" \
    -e trace=execve,fstat,newfstatat,statx "$build/MODLEX" /W "${sources[@]}" \
    >/dev/null 2>&1) || true
  injected=()
  for pass in 2 3; do
    found=$(lock_check_call "$work/trace.txt" "$pass")
    if [ -z "$found" ]; then
      echo "fstat, pass $pass: skipped: the pass makes no fstat-family call on the inherited lock"
      continue
    fi
    read -r call number <<<"$found"
    injected+=("pass $pass: $call call $number of the process")
    run_case "fstat, pass $pass" "" taskset -c 0 \
      strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=$number"
  done
  [ ${#injected[@]} = 0 ] || echo "fstat cases, the call failed: $(printf '%s; ' "${injected[@]}" | sed 's/; $//')"
fi

echo "chains not ended within one second: $late (goal: 0; limit of each run: $limit s)"
if [ "$check" = 1 ] && [ "$late" != 0 ]; then
  exit 1
fi
exit 0
