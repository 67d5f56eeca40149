#!/usr/bin/env bash
# How strace numbers the calls that `-e inject=CALL:when=N` fails, across
# an exec, across threads and across a child: the ground that
# fault_sweep.sh builds its numbering on.
#
#   bench/strace_counting.sh
#
# A small python3 program calls chdir(".") (a call that neither python's
# start nor the dynamic loader makes) a few times and says which calls
# failed, under `strace -f -e inject=chdir:error=EIO:when=N`:
#   exec     three calls, an exec of itself, three calls; when=5
#   threads  two calls in the main thread, then three in a new thread,
#            then two more in the main thread; when=2
#   child    two calls, then three in a forked child; when=2
# Prints what failed and what follows from it. Ends 0; skips without
# strace or python3.
set -euo pipefail

for tool in strace python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "strace_counting: skipped: $tool is not installed"
    exit 0
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/strace_counting.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/calls.py" <<'EOF'
import os, sys, threading

failed = []


def calls(who, count):
    for i in range(1, count + 1):
        try:
            os.chdir(".")
        except OSError:
            failed.append("%s call %d" % (who, i))


mode = sys.argv[1]
if mode == "exec":
    calls("before the exec,", 3)
    os.execv(sys.executable, [sys.executable, __file__, "after-exec", ",".join(failed)])
elif mode == "after-exec":
    failed = [f for f in sys.argv[2].split(",") if f]
    calls("after the exec,", 3)
elif mode == "threads":
    calls("main thread,", 2)
    thread = threading.Thread(target=calls, args=("new thread,", 3))
    thread.start()
    thread.join()
    calls("main thread again,", 2)
elif mode == "child":
    calls("parent,", 2)
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        failed = []
        calls("child,", 3)
        print("; ".join(failed) or "none in the child")
        sys.stdout.flush()
        os._exit(0)
    os.waitpid(pid, 0)
print("; ".join(failed) or "none")
EOF

# run MODE N: the calls that failed with when=N.
run() {
  strace -f -qq -o /dev/null -e trace=chdir -e inject=chdir:error=EIO:when="$2" \
    python3 "$work/calls.py" "$1" | paste -sd '|' | sed 's/|/; /g'
}

# show MODE N EXPECTED MEANING: what failed, and whether it is what
# fault_sweep.sh builds on.
show() {
  local got
  got=$(run "$1" "$2")
  echo "$1 (when=$2): $got"
  if [ "$got" = "$3" ]; then
    echo "  so $4"
  else
    echo "  NOT as fault_sweep.sh assumes ($3): its numbering may be wrong"
  fi
}

show exec 5 "after the exec, call 2" \
  "the count goes on across an exec (one process, one count)"
show threads 2 "main thread, call 2; new thread, call 2" \
  "every thread is a tracee with its own count, from 0"
show child 2 "child, call 2; parent, call 2" \
  "a child process starts its own count too"
echo "when=N fails one call only in a run of one thread of one process: fault_sweep.sh pins"
echo "every run to one processor, where the passes start no worker threads"
