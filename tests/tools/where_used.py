#!/usr/bin/env python3
"""Where used: the index's `use` records against a tokenizer of our own.

Runs MODLEX /S /W (or the flags of --flags) over the .f files of each
source directory in a fresh directory and, for every unit and every name
its STB file records, compares the lines that have a `use` record of the
name with the lines where the name occurs as a token outside comments,
strings and Hollerith constants, in the statements after the unit's head
up to its END (INCLUDE files followed through the index's include
records). Each occurrence is a (unit, name, file, line) quadruple; the
figures are the share of the tokenizer's quadruples that the index has and
of the index's that the tokenizer has.

    tests/tools/where_used.py BUILD_DIR SOURCE_DIR... [--out FILE] [--keep]

The tokenizer reads fixed form as the standard does: "C", "c", "*", "!",
"D", "d" or "#" in column 1 and blank lines are comments, columns 7 to 72
hold the statement, a character other than blank or "0" in column 6
continues it, "!" outside a string ends a line's text, strings are in
apostrophes or double quotes (and go on across continuation lines),
blanks separate tokens, dotted operators and numbers (1.0D0, 1.E5) are no
names, nH... after "(", ",", "/", "=", "*" or at a statement's start is a
Hollerith constant of n characters. It knows no keyword: a recorded name
spelled like a keyword counts wherever it stands.

Standard library only.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

NAME = re.compile(r"[A-Za-z][A-Za-z0-9_$]*")
DOTTED = re.compile(r"\.(EQ|NE|LT|LE|GT|GE|AND|OR|NOT|EQV|NEQV|TRUE|FALSE|XOR)\.", re.I)
NUMBER = re.compile(r"(\d+\.?\d*|\.\d+)([EeDdQq][+-]?\d+)?(_[A-Za-z0-9_]+)?")


def read_index(path):
    """The records of an index file, each a list of fields, by kind."""
    records = {}
    with open(path, encoding="latin-1") as f:
        for line in f.read().split("\n")[1:]:
            if not line:
                continue
            fields = [field.replace("\\t", "\t").replace("\\\\", "\\") for field in line.split("\t")]
            records.setdefault(fields[0], []).append(fields)
    return records


def stb_names(path):
    """The names an STB file records, but called-by records."""
    names = set()
    with open(path, "rb") as f:
        data = f.read()
    for at in range(0, len(data) - 37, 38):
        record = data[at:at + 38]
        if chr(record[36]) == "C":
            continue
        names.add(record[2:34].split(b"\0")[0].decode("latin-1").upper())
    return names


def is_comment(line):
    if not line.strip():
        return True
    return line[0] in "Cc*!Dd#" or line.lstrip().startswith("!")


def statement_lines(lines):
    """Each statement of a file as a list of (line number, text) pieces:
    the initial line's columns 7 to 72 and each continuation line's."""
    statements = []
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\r")
        if is_comment(line):
            continue
        label, text = line[:6], line[6:72]
        if "\t" in label:
            tab = line.index("\t")
            rest = line[tab + 1:]
            continued = rest[:1] in "123456789" and rest[:1] != ""
            text = rest[1:] if continued else rest
            label = label[:tab]
        else:
            continued = len(label) >= 6 and label[5] not in " 0"
        if continued and statements:
            statements[-1].append((number, text))
        else:
            statements.append([(number, text)])
    return statements


def tokens(pieces):
    """The names of a statement with their line numbers."""
    found = []
    quote = None
    previous = ""  # the last significant character
    for number, text in pieces:
        at = 0
        while at < len(text):
            c = text[at]
            if quote:
                if c == quote:
                    if at + 1 < len(text) and text[at + 1] == quote:
                        at += 2
                        continue
                    quote = None
                at += 1
                continue
            if c in "'\"":
                quote = c
                at += 1
                continue
            if c == "!":
                break
            if c.isspace():
                at += 1
                continue
            if c.isdigit():
                m = re.match(r"\d+", text[at:])
                end = at + m.end()
                if (previous in "(,/=*" or previous == "") and end < len(text) and text[end] in "Hh":
                    at = end + 1 + int(m.group(0))  # a Hollerith constant
                    previous = "h"
                    continue
            m = DOTTED.match(text, at)
            if m:
                at = m.end()
                previous = "."
                continue
            if c.isdigit() or (c == "." and at + 1 < len(text) and text[at + 1].isdigit()):
                m = NUMBER.match(text, at)
                at = m.end()
                previous = "0"
                continue
            m = NAME.match(text, at)
            if m:
                found.append((m.group(0).upper()[:31], number))
                at = m.end()
                previous = "a"
                continue
            previous = c
            at += 1
    return found


def file_statements(cache, path):
    if path not in cache:
        with open(path, encoding="latin-1") as f:
            cache[path] = statement_lines(f.read().split("\n"))
    return cache[path]


def unit_tokens(cache, index, names):
    """The tokenizer's (name, file, line) triples of one unit."""
    unit = index["unit"][0]
    source, first, last = unit[3], int(unit[4]), int(unit[5])
    includes = {(r[4], int(r[3])): r[2] for r in index.get("include", [])}
    found = set()

    def walk(path, low, high, head):
        for pieces in file_statements(cache, path):
            start = pieces[0][0]
            if start < low or start > high or (head and start == low):
                continue
            opened = includes.get((path, start))
            if opened is not None:
                walk(opened, 1, 10 ** 9, False)
                continue
            for name, number in tokens(pieces):
                if name in names:
                    found.add((name, path, number))

    # A main program without PROGRAM has no head: its first line is a statement.
    walk(source, first, last, unit[2] != "PROGRAM" or has_program_head(cache, source, first))
    return found


def has_program_head(cache, path, line):
    for pieces in file_statements(cache, path):
        if pieces[0][0] == line:
            return re.match(r"\s*PROGRAM\b", pieces[0][1], re.I) is not None
    return False


KEYWORD_STATEMENT = re.compile(r"\s*(\d+\s+)?(ELSE\s*IF|END\s*IF|IF)\s*\(|\s*(END\s*IF|ELSE)\b", re.I)
END_NAMED = re.compile(r"\s*END\s*(SUBROUTINE|FUNCTION|PROGRAM|BLOCK\s*DATA)\s+(\w+)", re.I)


def inside_interface(lines, number):
    """Whether line `number` lies in an interface block."""
    depth = 0
    for line in lines[:number]:
        if is_comment(line):
            continue
        text = line[6:72].strip().upper().replace(" ", "")
        if text.startswith("INTERFACE") or text.startswith("ABSTRACTINTERFACE"):
            depth += 1
        elif text.startswith("ENDINTERFACE"):
            depth -= 1
    return depth > 0


def why(kind, name, lines, number):
    """The reason for a difference, by the rules of the index format."""
    start = number
    while start > 1 and (is_comment(lines[start - 1]) or
                         (len(lines[start - 1]) > 5 and lines[start - 1][5] not in " 0")):
        start -= 1  # to the statement's initial line
    statement = lines[number - 1][6:72]
    definition = re.match(r"\s*(\w+)\s*\(([^=]*)\)\s*=", lines[start - 1][6:72])
    if definition and name in re.findall(r"\w+", definition.group(2).upper()):
        return "a statement function's dummy argument"
    definition = re.match(r"\s*(\w+)\s*\(([^=]*)\)\s*=", statement)
    if kind == "no use record":
        if definition and name in re.findall(r"\w+", definition.group(2).upper()):
            return "a statement function's dummy argument"
        if inside_interface(lines, number):
            return "in an interface body"
        if name in ("IF", "THEN", "ELSE") and KEYWORD_STATEMENT.match(statement):
            return "the keyword IF, spelled as a name the unit records"
        m = END_NAMED.match(statement)
        if m and m.group(2).upper() == name:
            return "the unit's name on its END statement"
    return "unexplained"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("sources", nargs="+")
    parser.add_argument("--flags", default="/S")
    parser.add_argument("--out")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    modlex = os.path.join(os.path.abspath(args.build), "MODLEX")
    run = tempfile.mkdtemp(prefix="where-used-")
    totals = [0, 0, 0]  # tokenizer's, index's, both
    units = agreeing = 0
    differences = []
    reasons = {}
    try:
        for number, directory in enumerate(args.sources):
            work = os.path.join(run, f"{number}-{os.path.basename(os.path.normpath(directory))}")
            os.mkdir(work)
            files = sorted(glob.glob(os.path.join(os.path.abspath(directory), "*.f")))
            relative = [os.path.relpath(f, work) for f in files]
            subprocess.run([modlex, "/Q", *args.flags.split(), "/W", *relative], cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            cache = {}
            cwd = os.getcwd()
            os.chdir(work)
            try:
                for idx in sorted(glob.glob("*.IDX")):
                    stb = idx[:-4] + ".STB"
                    if not os.path.exists(stb):
                        continue
                    index = read_index(idx)
                    names = stb_names(stb)
                    recorded = {(r[1], r[5], int(r[3])) for r in index.get("use", [])}
                    seen = unit_tokens(cache, index, names)
                    units += 1
                    agreeing += recorded == seen
                    totals[0] += len(seen)
                    totals[1] += len(recorded)
                    totals[2] += len(seen & recorded)
                    for kind, triples in (("no use record", seen - recorded),
                                          ("no token", recorded - seen)):
                        for name, path, number in sorted(triples):
                            lines = open(path, encoding="latin-1").read().split("\n")
                            reason = why(kind, name, lines, number)
                            reasons[reason] = reasons.get(reason, 0) + 1
                            differences.append(f"{idx[:-4]}\t{kind}\t{reason}\t{name}\t"
                                               f"{path}:{number}\t{lines[number - 1].strip()}")
            finally:
                os.chdir(cwd)
    finally:
        if not args.keep:
            shutil.rmtree(run, ignore_errors=True)
        else:
            print("kept", run)
    seen, recorded, both = totals
    print(f"units: {units}, the same set of lines for every name: {agreeing}")
    print(f"tokenizer's occurrences with a use record: {both} of {seen}"
          f" ({100.0 * both / max(seen, 1):.3f}%)")
    print(f"use records' lines with the token: {both} of {recorded}"
          f" ({100.0 * both / max(recorded, 1):.3f}%)")
    for reason, count in sorted(reasons.items(), key=lambda item: -item[1]):
        print(f"  {count} differences: {reason}")
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(differences) + ("\n" if differences else ""))
    else:
        for line in differences[:40]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
