#!/usr/bin/env python3
"""Where used on MODHTML's pages against a table written from the sources.

Runs MODLEX /S /W over the files that where_used_lapack.tsv names (from
LAPACK_DIR/SRC, by relative paths, in a fresh directory under $TMPDIR)
and MODHTML /N over the STB files, then reads each routine's page: the
rows of its argument table, and in each the Set, Used and Passed lines.
Every argument of each routine must be in the table, with the same lines.

    tests/tools/check_where_used.py BUILD_DIR LAPACK_DIR [--keep]

Prints each difference and "N of M arguments agree"; exit status 0 when
all do, 1 otherwise, 77 when LAPACK_DIR has no SRC. Standard library only.
"""

import argparse
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def read_table(path):
    """(routine, argument) -> (set, used, passed), and the files named."""
    table, files = {}, []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            fields += [""] * (6 - len(fields))
            name, routine, argument = fields[0], fields[1], fields[2]
            if name not in files:
                files.append(name)
            table[(routine, argument)] = tuple(tuple(int(n) for n in f.split()) for f in fields[3:6])
    return table, files


ROW = re.compile(r'<tr id="sym-([A-Za-z0-9_]+)">(.*?)(?=<tr |</tbody>)', re.S)


def page_arguments(page):
    """argument -> (set, used, passed) from a unit page's argument table."""
    found = {}
    section = page.split('<h2 id="arguments">', 1)
    if len(section) < 2:
        return found
    table = section[1].split("</tbody>", 1)[0] + "</tbody>"
    for name, row in ROW.findall(table):
        cells = [html.unescape(re.sub(r"<[^>]+>", "", c)) for c in row.split("<td>")[1:]]
        # #, name, type, dimensions, intent, declared, set, used, passed
        lines = [tuple(int(n) for n in re.findall(r"\d+", c)) for c in cells[-3:]]
        found[name] = tuple(lines)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("lapack")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    source = os.path.join(options.lapack, "SRC")
    if not os.path.isdir(source):
        print("skipped: no SRC in", options.lapack)
        return 77
    table, files = read_table(os.path.join(HERE, "where_used_lapack.tsv"))
    build = os.path.abspath(options.build)
    work = tempfile.mkdtemp(prefix="where_used_pages.")
    try:
        relative = [os.path.relpath(os.path.join(source, f), work) for f in files]
        subprocess.run([os.path.join(build, "MODLEX"), "/S", "/W", "/Q"] + relative, cwd=work,
                       check=True, stderr=subprocess.DEVNULL)
        stb = sorted(f for f in os.listdir(work) if f.endswith(".STB"))
        subprocess.run([os.path.join(build, "MODHTML"), "/Q", "/N"] + stb, cwd=work, check=True,
                       stderr=subprocess.DEVNULL)
        agree, total = 0, 0
        routines = sorted({routine for routine, _ in table})
        for routine in routines:
            with open(os.path.join(work, "html", "unit_%s.html" % routine), encoding="utf-8") as f:
                shown = page_arguments(f.read())
            wanted = {argument: lines for (r, argument), lines in table.items() if r == routine}
            for argument in sorted(set(shown) | set(wanted)):
                total += 1
                if shown.get(argument) == wanted.get(argument):
                    agree += 1
                    continue
                print("%s %s: page %s, sources %s" % (routine, argument, shown.get(argument),
                                                      wanted.get(argument)))
        print("%d routines, %d of %d arguments agree" % (len(routines), agree, total))
        return 0 if agree == total else 1
    finally:
        if options.keep:
            print("kept", work)
        else:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
