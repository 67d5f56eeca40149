#!/usr/bin/env python3
"""Calls and arguments: the index's `call` and `argument` records against
gfortran's parse tree.

Runs MODLEX /S /W (or the flags of --flags) over the .f files of each
source directory in a fresh directory, and gfortran on each file:

    gfortran -fsyntax-only -fdump-parse-tree -std=legacy FILE

Calls: for every unit, the multiset of (callee, CALL or function, number
of actual arguments) of its `call` records against the compiler's: every
CALL of its code, every reference NAME[[(...)]] in its code and in the
values of its statement functions to a procedure that is neither
intrinsic nor a statement function.

Arguments (with --arguments): for every unit, the dummy arguments of its
head in order, and the dimensions of each, against the compiler's formal
argument list and array bounds: our dimensions are read into the
compiler's notation (a bound as a number, a name, "()" for "*", or an
operator before its two operands), the compiler's lose their namespace
prefixes.

    tests/tools/calls_vs_compiler.py BUILD_DIR SOURCE_DIR... [--arguments]
        [--out FILE] [--jobs N] [--keep]

Standard library only; needs gfortran (Debian package gfortran).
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

SYMTREE = re.compile(r"^  symtree: '([^']*)'")
REFERENCE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\[\[\(")
CALL = re.compile(r"^\s*(?:\d+\s+)?CALL (\S+) ?(.*)$")


def read_index(path):
    records = {}
    with open(path, encoding="latin-1") as f:
        for line in f.read().split("\n")[1:]:
            if line:
                fields = [x.replace("\\t", "\t").replace("\\\\", "\\") for x in line.split("\t")]
                records.setdefault(fields[0], []).append(fields)
    return records


def groups(text):
    """The top-level parenthesised groups of `text`, as strings."""
    found, depth, start = [], 0, 0
    for k, c in enumerate(text):
        if c == "(":
            if depth == 0:
                start = k
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                found.append(text[start + 1:k])
            if depth < 0:
                break
    return found


def group_at(text, at):
    """The group whose "(" is at `at`: its inside."""
    depth = 0
    for k in range(at, len(text)):
        if text[k] == "(":
            depth += 1
        elif text[k] == ")":
            depth -= 1
            if depth == 0:
                return text[at + 1:k]
    return text[at + 1:]


def parse_tree(text):
    """Each procedure of a parse tree: its symbols' attribute lines, the
    statement function values and the lines of its code."""
    units = {}
    unit = symbol = None
    in_code = False
    for line in text.split("\n"):
        m = re.match(r"^procedure name = (\S+)", line)
        if m:
            unit = units.setdefault(m.group(1), {"symbols": {}, "code": []})
            symbol, in_code = None, False
            continue
        if unit is None:
            continue
        if re.match(r"^  code:", line):
            in_code, symbol = True, None
            continue
        if in_code:
            unit["code"].append(line)
            continue
        m = SYMTREE.match(line)
        if m:
            symbol = unit["symbols"].setdefault(m.group(1), [])
            continue
        if symbol is not None and line.startswith("    ") and not line.startswith("     "):
            symbol.append(line.strip())
    return units


def attributes(symbol_lines):
    for line in symbol_lines:
        if line.startswith("attributes:"):
            return line
    return ""


def compiler_calls(unit):
    """(callee, kind, count) of every call the compiler sees."""
    symbols = unit["symbols"]

    def counted(name):
        if name.startswith("_"):
            return False
        attrs = attributes(symbols.get(name, []))
        return "INTRINSIC" not in attrs and "STATEMENT-PROC" not in attrs

    calls = []
    texts = list(unit["code"])
    for name, lines in symbols.items():
        if "STATEMENT-PROC" in attributes(lines):
            texts += [line for line in lines if line.startswith("value:")]
    for line in texts:
        m = CALL.match(line)
        if m and not m.group(1).startswith("_"):
            inside = group_at(m.group(2), 0) if m.group(2).startswith("(") else ""
            calls.append((m.group(1).upper(), "call", len(groups(inside))))
        for m in REFERENCE.finditer(line):
            name = m.group(1)
            if counted(name):
                inside = group_at(line, m.end() - 1)
                calls.append((name.upper(), "function", len(groups(inside))))
    return calls


# --- Dimensions in the compiler's notation -------------------------------

def bound_terms(text):
    """The bounds of an array's dimensions after the dump's AS_ word."""
    terms, at = [], 0
    while at < len(text):
        if text[at] == " ":
            at += 1
            continue
        if text[at] == "(":
            inside = group_at(text, at)
            terms.append("(" + inside + ")")
            at += len(inside) + 2
            continue
        end = at
        while end < len(text) and text[end] != " ":
            if text[end] == "[" and text[end:end + 3] == "[[(":
                end += len(group_at(text, end + 2)) + 4
                continue
            end += 1
        terms.append(text[at:end])
        at = end
    return [re.sub(r"\b\w+:", "", term) for term in terms]


def compiler_dimensions(lines):
    for line in lines:
        m = re.match(r"Array spec:\((\d+) \[\d+\] (AS_\w+) (.*) \)$", line)
        if m:
            terms = bound_terms(m.group(3))
            return int(m.group(1)), m.group(2), terms
    return 0, "", []


def tokens_of(text):
    return re.findall(r"\d+|[A-Za-z_][A-Za-z0-9_]*|\*\*|[-+*/(),:]", text)


def prefix(tokens):
    """An expression of our dimensions in the compiler's notation."""
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else None

    def take():
        at[0] += 1
        return tokens[at[0] - 1]

    def primary():
        t = take()
        if t == "(":
            inner = expression()
            take()
            return "(parens " + inner + ")" if False else inner
        if t == "-":
            return "-" + primary() if peek() is None or peek().isdigit() else "(- " + primary() + ")"
        if peek() == "(":
            take()
            arguments = []
            while peek() not in (")", None):
                arguments.append("(" + expression() + ")")
                if peek() == ",":
                    take()
            take()
            return t.lower() + "[[(" + " ".join(arguments) + ")]]"
        return t.lower()

    def term():
        left = primary()
        while peek() in ("*", "/"):
            op = take()
            left = f"({op} {left} {primary()})"
        return left

    def expression():
        left = term()
        while peek() in ("+", "-"):
            op = take()
            left = f"({op} {left} {term()})"
        return left

    return expression()


def our_dimensions(written):
    """(rank, terms) of dimensions as the index writes them."""
    if not written:
        return 0, []
    inside = written[1:-1] if written.startswith("(") and written.endswith(")") else written
    pieces, depth, start = [], 0, 0
    for k, c in enumerate(inside):
        depth += c == "("
        depth -= c == ")"
        if c == "," and depth == 0:
            pieces.append(inside[start:k])
            start = k + 1
    pieces.append(inside[start:])
    terms = []
    for piece in pieces:
        lower, _, upper = piece.rpartition(":")
        for bound, default in ((lower, "1"), (upper, None)):
            if bound == "" and default is not None and ":" not in piece:
                terms.append(default)
            elif bound in ("*", ""):
                terms.append("()")
            else:
                try:
                    terms.append(prefix(tokens_of(bound)))
                except IndexError:
                    terms.append(bound.lower())
    return len(pieces), terms


def run_compiler(path):
    result = subprocess.run(["gfortran", "-fsyntax-only", "-fdump-parse-tree", "-std=legacy",
                             "-w", path], capture_output=True, text=True, errors="replace")
    return path, result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("sources", nargs="+")
    parser.add_argument("--flags", default="/S")
    parser.add_argument("--arguments", action="store_true")
    parser.add_argument("--out")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if shutil.which("gfortran") is None:
        print("gfortran is not installed", file=sys.stderr)
        return 77
    modlex = os.path.join(os.path.abspath(args.build), "MODLEX")
    run = tempfile.mkdtemp(prefix="calls-vs-compiler-")
    figures = collections.Counter()
    differences = []
    try:
        for number, directory in enumerate(args.sources):
            work = os.path.join(run, f"{number}-{os.path.basename(os.path.normpath(directory))}")
            os.mkdir(work)
            files = sorted(glob.glob(os.path.join(os.path.abspath(directory), "*.f")))
            subprocess.run([modlex, "/Q", *args.flags.split(), "/W",
                            *[os.path.relpath(f, work) for f in files]], cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            trees = {}
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                for path, status, output in pool.map(run_compiler, files):
                    if status != 0:
                        figures["files the compiler rejects"] += 1
                        differences.append(f"rejected\t{path}")
                        continue
                    for name, unit in parse_tree(output).items():
                        trees[name.upper()] = unit
            for idx in sorted(glob.glob(os.path.join(work, "*.IDX"))):
                index = read_index(idx)
                name = index["unit"][0][1]
                unit = trees.get(name.upper())
                if unit is None:
                    figures["units the compiler does not see"] += 1
                    continue
                figures["units"] += 1
                ours = collections.Counter((r[2].upper(), r[6], int(r[7]))
                                           for r in index.get("call", []))
                theirs = collections.Counter(compiler_calls(unit))
                figures["calls, compiler"] += sum(theirs.values())
                figures["calls, index"] += sum(ours.values())
                figures["calls, both"] += sum((ours & theirs).values())
                if ours == theirs:
                    figures["units whose calls agree"] += 1
                else:
                    differences.append(f"calls\t{name}\tonly index: {sorted((ours - theirs).elements())}"
                                       f"\tonly compiler: {sorted((theirs - ours).elements())}")
                if not args.arguments:
                    continue
                head = [r for r in index.get("argument", []) if r[1] == ""]
                ours_arguments = ["*" if r[3] == "*" else r[3].lower() for r in head]
                formal = []
                for line in unit["symbols"].get(name.lower(), []):
                    if line.startswith("Formal arglist:"):
                        formal = line.split(":", 1)[1].replace("[Alt Return]", "*").split()
                if ours_arguments == formal:
                    figures["units whose arguments agree in order"] += 1
                else:
                    differences.append(f"order\t{name}\tindex: {ours_arguments}\tcompiler: {formal}")
                same = True
                for record in head:
                    if record[3] == "*":
                        continue
                    rank, kind, terms = compiler_dimensions(unit["symbols"].get(record[3].lower(), []))
                    our_rank, our_terms = our_dimensions(record[4])
                    figures["arguments"] += 1
                    if (rank, terms) == (our_rank, our_terms):
                        figures["arguments whose dimensions agree"] += 1
                    else:
                        same = False
                        differences.append(f"dimensions\t{name}\t{record[3]}\tindex: {record[4]!r} "
                                           f"{our_terms}\tcompiler: {rank} {kind} {terms}")
                figures["units whose dimensions agree"] += same
    finally:
        if args.keep:
            print("kept", run)
        else:
            shutil.rmtree(run, ignore_errors=True)
    units = max(figures["units"], 1)
    print(f"units: {figures['units']} (the compiler does not see"
          f" {figures['units the compiler does not see']}; rejected files:"
          f" {figures['files the compiler rejects']})")
    print(f"units whose calls agree: {figures['units whose calls agree']}"
          f" ({100.0 * figures['units whose calls agree'] / units:.3f}%)")
    print(f"calls in both: {figures['calls, both']} of the compiler's {figures['calls, compiler']}"
          f" ({100.0 * figures['calls, both'] / max(figures['calls, compiler'], 1):.3f}%)"
          f" and of the index's {figures['calls, index']}"
          f" ({100.0 * figures['calls, both'] / max(figures['calls, index'], 1):.3f}%)")
    if args.arguments:
        print(f"units whose arguments agree in order: {figures['units whose arguments agree in order']}"
              f" ({100.0 * figures['units whose arguments agree in order'] / units:.3f}%)")
        print(f"units whose arguments' dimensions agree: {figures['units whose dimensions agree']}"
              f" ({100.0 * figures['units whose dimensions agree'] / units:.3f}%); arguments:"
              f" {figures['arguments whose dimensions agree']} of {figures['arguments']}")
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(differences) + ("\n" if differences else ""))
    else:
        for line in differences[:40]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
