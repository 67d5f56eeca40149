#!/usr/bin/env python3
"""MODCHECK's findings on real code, each put to gfortran with its caller
and callee in one file.

Runs MODCHECK over the STB files of a chain run with /S /W (RUN_DIR) and,
for every finding between a caller and a callee (-Wargument-count, -type,
-rank, -procedure, -Wfunction-type), compiles the caller's source file
followed by the callee's (the note names it) with
`gfortran -fsyntax-only -std=legacy`: the finding is confirmed when
gfortran reports an error or a warning on the finding's line. Prints every
finding with CONFIRMED or NOT CONFIRMED, then the counts, and the other
findings (COMMON, EXTERNAL, documented intents: no compiler checks them)
by kind.

    tests/tools/confirm_findings.py BUILD_DIR RUN_DIR [--jobs N]
"""

import argparse
import collections
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

FINDING = re.compile(r"^(?P<file>[^:]+):(?P<line>\d+):(?:\d+:)? warning: (?P<text>.*) "
                     r"\[-W(?P<name>[a-z-]+)\]$")
NOTE = re.compile(r"^(?P<file>[^:]+):(?P<line>\d+): note: ")
GFORTRAN_PLACE = re.compile(r"^(?P<file>[^:\s]+):(?P<line>\d+):\d+:")
BETWEEN_ROUTINES = {"argument-count", "argument-type", "argument-rank", "argument-procedure",
                    "function-type"}


def findings(build, run):
    result = subprocess.run([os.path.join(build, "MODCHECK"), "/Q"]
                            + sorted(glob.glob(os.path.join(run, "*.STB"))),
                            capture_output=True, text=True, cwd=run)
    found = []
    for line in result.stdout.splitlines():
        match = FINDING.match(line)
        if match:
            found.append({"file": match.group("file"), "line": int(match.group("line")),
                          "text": match.group("text"), "name": match.group("name"),
                          "note": None})
            continue
        match = NOTE.match(line)
        if match and found:
            found[-1]["note"] = match.group("file")
    return found


def reported_lines(path):
    result = subprocess.run(["gfortran", "-fsyntax-only", "-std=legacy", os.path.basename(path)],
                            capture_output=True, text=True, cwd=os.path.dirname(path))
    lines = set()
    text = result.stderr.splitlines()
    for i, line in enumerate(text):
        match = GFORTRAN_PLACE.match(line)
        if match and any(("Error:" in t or "Warning:" in t) for t in text[i + 1:i + 5]):
            lines.add(int(match.group("line")))
    return lines


def is_continuation(text):
    return len(text) > 5 and text[:5].strip() == "" and text[5] not in " 0\n"


def is_comment(text):
    return not text.strip() or text[0] in "Cc*!"


def statement_lines(lines, line):
    """The lines (from 1) of the statement that holds `line`: the compiler
    reports a call where it begins or where it ends, the finding is at the
    actual argument."""
    first = line - 1
    while first > 0 and (is_continuation(lines[first]) or is_comment(lines[first])):
        first -= 1
    last = line - 1
    while last + 1 < len(lines) and (is_continuation(lines[last + 1]) or is_comment(lines[last + 1])):
        last += 1
    return set(range(first + 1, last + 2))


def confirm(run, finding, work):
    directory = tempfile.mkdtemp(dir=work)
    caller = os.path.join(run, finding["file"])
    callee = os.path.join(run, finding["note"]) if finding["note"] else caller
    path = os.path.join(directory, "together.f")
    with open(path, "w", encoding="latin-1") as out:
        text = open(caller, encoding="latin-1").read()
        out.write(text)
        if os.path.realpath(callee) != os.path.realpath(caller):
            # A file may end without a line feed: the callee begins a line.
            if not text.endswith("\n"):
                out.write("\n")
            out.write(open(callee, encoding="latin-1").read())
    lines = open(caller, encoding="latin-1").readlines()
    confirmed = bool(reported_lines(path) & statement_lines(lines, finding["line"]))
    shutil.rmtree(directory, ignore_errors=True)
    return confirmed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("run")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    run = os.path.abspath(options.run)
    found = findings(build, run)
    between = [f for f in found if f["name"] in BETWEEN_ROUTINES]
    others = collections.Counter(f["name"] for f in found if f["name"] not in BETWEEN_ROUTINES)
    work = tempfile.mkdtemp(prefix="confirm-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            verdicts = list(pool.map(lambda f: confirm(run, f, work), between))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for finding, confirmed in zip(between, verdicts):
        print("%s %s:%d: %s [-W%s]" % ("CONFIRMED    " if confirmed else "NOT CONFIRMED",
                                        finding["file"], finding["line"], finding["text"],
                                        finding["name"]))
    print("findings between a caller and a callee: %d, confirmed by gfortran: %d"
          % (len(between), sum(verdicts)))
    for name, count in sorted(others.items()):
        print("other findings -W%s: %d" % (name, count))
    return 0 if all(verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
