#!/usr/bin/env python3
"""Planted argument mismatches: MODCHECK against gfortran, caller and callee
in one file.

Takes LAPACK routines and the BLAS, whose calls compile cleanly, and changes
one actual argument of one CALL at a time: an INTEGER variable replaced by a
REAL constant, a DOUBLE PRECISION variable by an INTEGER one, an array by a
constant, the last argument dropped, an argument added; and, in a caller
written for it, a subroutine passed where the callee calls a dummy
function, and a function called as a subroutine. Each plant is compiled
with its callee in one file by `gfortran -fsyntax-only -std=legacy`
(gfortran 10 and later report mismatches between procedures of one file),
and the same file goes through `MODLEX /S /W` and `MODCHECK`. Prints, per
kind of plant, how many gfortran reports and how many of those MODCHECK
finds (the recall), and the plants that MODCHECK finds and gfortran does
not; exits 1 when MODCHECK misses one that gfortran finds.

    tests/tools/planted_mismatches.py BUILD_DIR LAPACK_DIR [--callers N] [--jobs N]

Nothing is written into the corpus or the repository: every plant runs in
a directory of its own under $TMPDIR.
"""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALL_SITE_LIMIT = 3  # calls planted in per caller


def read_index(path):
    """The unit record, calls and actuals of one index file."""
    unit = None
    calls = {}
    with open(path, encoding="latin-1") as index:
        for line in index:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "unit":
                unit = {"name": fields[1], "kind": fields[2], "source": fields[3],
                        "first": int(fields[4])}
            elif fields[0] == "call":
                calls[fields[1]] = {"callee": fields[2], "line": int(fields[3]),
                                    "column": int(fields[4]), "source": fields[5],
                                    "kind": fields[6], "count": int(fields[7]), "actuals": []}
            elif fields[0] == "actual" and fields[1] in calls:
                calls[fields[1]]["actuals"].append(
                    {"class": fields[3], "text": fields[4], "type": fields[5],
                     "size": fields[6], "rank": int(fields[7])})
    return unit, list(calls.values())


def scan(build, sources, work):
    os.makedirs(work, exist_ok=True)
    subprocess.run([os.path.join(build, "MODLEX"), "/S", "/W", "/Q"] + sources, cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def is_comment(line):
    return not line.strip() or line[0] in "Cc*!"


def statement_lines(lines, first):
    """The lines (from 0) of the statement that begins at line `first`."""
    last = first
    at = first + 1
    while at < len(lines):
        line = lines[at]
        if is_comment(line):
            at += 1
            continue
        if len(line) > 5 and line[:5].strip() == "" and line[5] not in " 0":
            last = at
            at += 1
            continue
        break
    return first, last


def split_call(text):
    """'CALL NAME( a, b(1,2), c )' -> ('CALL NAME', [args]) or None."""
    open_at = text.find("(")
    if open_at < 0 or not text.rstrip().endswith(")"):
        return None
    head = text[:open_at]
    body = text[open_at + 1:text.rstrip().rfind(")")]
    args, depth, quote, current = [], 0, None, ""
    for c in body:
        if quote:
            current += c
            if c == quote:
                quote = None
            continue
        if c in "'\"":
            quote = c
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(current.strip())
            current = ""
            continue
        current += c
    if current.strip():
        args.append(current.strip())
    return head, args


def fixed_form(head, args):
    """The call as fixed-form lines, continued in column 6."""
    text = head.strip() + "(" + ", ".join(args) + ")"
    lines = ["      " + text[:66]]
    text = text[66:]
    while text:
        lines.append("     $" + text[:66])
        text = text[66:]
    return lines


def joined_statement(lines, first, last):
    text = lines[first][6:72].rstrip("\n")
    for at in range(first + 1, last + 1):
        if not is_comment(lines[at]):
            text += lines[at][6:72].rstrip("\n")
    return text.strip()


def plants_of_call(call):
    """(kind, new argument list) for each plant this call takes."""
    actuals = call["actuals"]
    if len(actuals) != call["count"] or not actuals:
        return []
    plants = []
    for k, actual in enumerate(actuals):
        if actual["class"] == "name" and actual["rank"] == 0 and actual["type"] == "INTEGER":
            plants.append(("integer variable -> REAL constant", k, "1.5E0"))
            break
    for k, actual in enumerate(actuals):
        if actual["class"] == "name" and actual["rank"] == 0 and actual["type"] == "REAL" \
                and actual["size"] == "8":
            plants.append(("DOUBLE PRECISION variable -> INTEGER constant", k, "1"))
            break
    for k, actual in enumerate(actuals):
        if actual["rank"] > 0 and actual["type"] in ("REAL", "COMPLEX", "INTEGER"):
            constant = {"REAL": "0.0D0" if actual["size"] == "8" else "0.0E0",
                        "COMPLEX": "(0.0D0,0.0D0)" if actual["size"] == "16" else "(0.0,0.0)",
                        "INTEGER": "0"}[actual["type"]]
            plants.append(("array -> constant", k, constant))
            break
    plants.append(("last argument dropped", len(actuals) - 1, None))
    plants.append(("argument added", len(actuals), "1"))
    return plants


def planted_text(lines, first, last, plant):
    head_args = split_call(joined_statement(lines, first, last))
    # A CALL statement alone: not one inside a logical IF.
    if head_args is None or not head_args[0].replace(" ", "").upper().startswith("CALL"):
        return None
    head, args = head_args
    kind, k, replacement = plant
    args = list(args)
    if kind == "last argument dropped":
        del args[k]
    elif kind == "argument added":
        args.append(replacement)
    else:
        args[k] = replacement
    return lines[:first] + [l + "\n" for l in fixed_form(head, args)] + lines[last + 1:]


GFORTRAN_PLACE = re.compile(r"^(?P<file>[^:\s]+):(?P<line>\d+):\d+:")
FINDING_PLACE = re.compile(r"^(?P<file>[^:\s]+):(?P<line>\d+):(\d+:)? warning: .*\[-W(?P<name>[a-z-]+)\]$")
ARGUMENT_FINDINGS = {"argument-count", "argument-type", "argument-rank",
                     "argument-procedure", "function-type"}


def gfortran_lines(path):
    """Lines at which gfortran reports an error or a warning."""
    result = subprocess.run(["gfortran", "-fsyntax-only", "-std=legacy", path],
                            capture_output=True, text=True, cwd=os.path.dirname(path))
    lines = set()
    text = result.stderr.splitlines()
    for i, line in enumerate(text):
        match = GFORTRAN_PLACE.match(line)
        if not match:
            continue
        # The message follows the source lines and the caret.
        following = " ".join(text[i + 1:i + 5])
        if "Error:" in following or "Warning:" in following:
            lines.add(int(match.group("line")))
    return lines


def modcheck_lines(build, path):
    work = os.path.join(os.path.dirname(path), "run")
    os.makedirs(work, exist_ok=True)
    subprocess.run([os.path.join(build, "MODLEX"), "/S", "/W", "/Q", path], cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    result = subprocess.run([os.path.join(build, "MODCHECK"), "/Q"]
                            + sorted(glob.glob(os.path.join(work, "*.STB"))),
                            capture_output=True, text=True, cwd=work)
    lines = set()
    for line in result.stdout.splitlines():
        match = FINDING_PLACE.match(line)
        if match and match.group("name") in ARGUMENT_FINDINGS:
            lines.add(int(match.group("line")))
    return lines


def run_plant(build, work, number, caller_lines, callee_text, first, last, plant, what):
    directory = os.path.join(work, "plant%05d" % number)
    os.makedirs(directory)
    planted = planted_text(caller_lines, first, last, plant)
    if planted is None:
        return None
    path = os.path.join(directory, "plant.f")
    with open(path, "w", encoding="latin-1") as out:
        out.writelines(planted)
        # A file may end without a line feed: the callee begins a line.
        if planted and not planted[-1].endswith("\n"):
            out.write("\n")
        out.write(callee_text)
    statement = set(range(first + 1, first + 1 + (len(planted) - len(caller_lines)) + (last - first) + 1))
    found_by_compiler = bool(gfortran_lines(path) & statement)
    found_by_check = bool(modcheck_lines(build, path) & statement)
    if found_by_compiler != found_by_check:
        print("%s: %s, %s (statement at line %d):\n  %s" % (
            "missed" if found_by_compiler else "found by MODCHECK alone", what, plant[0], first + 1,
            "  ".join(planted[first:first + len(planted) - len(caller_lines) + last - first + 1])))
    shutil.rmtree(directory, ignore_errors=True)
    return plant[0], found_by_compiler, found_by_check


# A caller written for the plants that LAPACK's own calls cannot take:
# a subroutine passed for the dummy function SELECT of DGEES, and a
# function called as a subroutine.
PROCEDURE_CALLER = """\
      SUBROUTINE PLANTP( N, A, LDA, WR, WI, VS, WORK, LWORK, BWORK )
      INTEGER N, LDA, LWORK, SDIM, INFO
      DOUBLE PRECISION A( LDA, * ), WR( * ), WI( * ), VS( LDA, * ),
     $                 WORK( * )
      LOGICAL BWORK( * )
      EXTERNAL %(select)s
      CALL DGEES( 'V', 'S', %(select)s, N, A, LDA, SDIM, WR, WI, VS, LDA,
     $            WORK, LWORK, BWORK, INFO )
      END
"""
SELECT_FUNCTION = """\
      LOGICAL FUNCTION MYSEL( X, Y )
      DOUBLE PRECISION X, Y
      MYSEL = X.GT.Y
      END
"""
SELECT_SUBROUTINE = """\
      SUBROUTINE MYSUB( X, Y )
      DOUBLE PRECISION X, Y
      X = Y
      END
"""


def procedure_plants(build, lapack, work):
    dgees = open(os.path.join(lapack, "SRC", "dgees.f"), encoding="latin-1").read()
    results = []
    for kind, select, helper in (("clean: a function for the dummy function", "MYSEL", SELECT_FUNCTION),
                                 ("subroutine passed for a function", "MYSUB", SELECT_SUBROUTINE)):
        directory = tempfile.mkdtemp(dir=work)
        path = os.path.join(directory, "plant.f")
        with open(path, "w", encoding="latin-1") as out:
            out.write(PROCEDURE_CALLER % {"select": select} + helper + dgees)
        statement = {7, 8}
        results.append((kind, bool(gfortran_lines(path) & statement),
                        bool(modcheck_lines(build, path) & statement)))
    directory = tempfile.mkdtemp(dir=work)
    path = os.path.join(directory, "plant.f")
    idamax = open(os.path.join(lapack, "BLAS", "SRC", "idamax.f"), encoding="latin-1").read()
    with open(path, "w", encoding="latin-1") as out:
        out.write("      SUBROUTINE PLANTF( N, X )\n      INTEGER N\n"
                  "      DOUBLE PRECISION X( * )\n      CALL IDAMAX( N, X, 1 )\n      END\n"
                  + idamax)
    results.append(("function called as a subroutine", bool(gfortran_lines(path) & {4}),
                    bool(modcheck_lines(build, path) & {4})))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("lapack")
    parser.add_argument("--callers", type=int, default=60)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    lapack = os.path.abspath(options.lapack)
    work = tempfile.mkdtemp(prefix="planted-")
    try:
        sources = sorted(glob.glob(os.path.join(lapack, "SRC", "d*.f"))) + \
            sorted(glob.glob(os.path.join(lapack, "BLAS", "SRC", "*.f")))
        scan(build, sources, os.path.join(work, "all"))
        units = {}
        calls_of = {}
        for index in glob.glob(os.path.join(work, "all", "*.IDX")):
            unit, calls = read_index(index)
            if unit:
                units[unit["name"]] = unit
                calls_of[unit["name"]] = calls
        # Callers: LAPACK routines in a file of their own, whose CALLs
        # reach a routine whose source is known.
        by_source = {}
        for unit in units.values():
            by_source.setdefault(unit["source"], []).append(unit["name"])
        jobs = []
        callers = [name for name in sorted(units)
                   if "/SRC/d" in units[name]["source"] and len(by_source[units[name]["source"]]) == 1]
        taken = 0
        for name in callers:
            caller = units[name]
            caller_lines = open(caller["source"], encoding="latin-1").readlines()
            sites = [c for c in calls_of[name] if c["kind"] == "call" and c["callee"] in units
                     and c["callee"] != name and c["source"] == caller["source"]
                     and len(by_source[units[c["callee"]]["source"]]) == 1]
            if not sites:
                continue
            taken += 1
            if taken > options.callers:
                break
            for call in sites[:CALL_SITE_LIMIT]:
                callee_text = open(units[call["callee"]]["source"], encoding="latin-1").read()
                first, last = statement_lines(caller_lines, call["line"] - 1)
                for plant in plants_of_call(call):
                    jobs.append((caller_lines, callee_text, first, last, plant,
                                 "%s calling %s" % (name, call["callee"])))
        results = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            futures = [pool.submit(run_plant, build, work, n, *job) for n, job in enumerate(jobs)]
            for future in futures:
                result = future.result()
                if result is not None:
                    results.append(result)
        results.extend(procedure_plants(build, lapack, work))
        kinds = {}
        for kind, compiler, check in results:
            row = kinds.setdefault(kind, [0, 0, 0, 0])
            row[0] += 1
            row[1] += compiler
            row[2] += compiler and check
            row[3] += check and not compiler
        print("%-48s %7s %9s %9s %14s" % ("plant", "plants", "gfortran", "MODCHECK", "MODCHECK only"))
        missed = 0
        for kind in sorted(kinds):
            plants, compiler, both, only = kinds[kind]
            missed += compiler - both
            print("%-48s %7d %9d %9d %14d" % (kind, plants, compiler, both, only))
        total = sum(row[1] for row in kinds.values())
        found = sum(row[2] for row in kinds.values())
        print("recall: MODCHECK finds %d of the %d plants that gfortran finds (%.1f %%)"
              % (found, total, 100.0 * found / total if total else 100.0))
        return 1 if missed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
