#!/usr/bin/env python3
"""Compare MODLEX's reports with the compiler's view of the same sources.

Usage:
  compare_with_compiler.py MODLEX_BUILD_DIR SOURCE_DIR [--flags /S]
                           [--out DETAILS_FILE] [--include DIR]... [--jobs N]
                           [--keep] [--check UNITS]

The chain runs in a fresh work directory outside the source tree:
  MODLEX /N FLAGS <SOURCE_DIR's *.f *.F *.for *.FOR, sorted, as relative paths>
and every .RPT file left there is read. A report is tied to its unit by the
names on its MODULE lines, never by its file name.

The compiler's view is
  gfortran -fsyntax-only -fdump-fortran-original -std=legacy -I SOURCE_DIR
           [-I DIR]... FILE
for each file, run in parallel. A file the compiler rejects (non-zero exit)
is counted and listed; its units (those the compiler dumped and those MODLEX
says it found in that file) are left out of every figure. The compiler runs
the C preprocessor over .F files, as it does by default, so code in a branch
of #if that is not taken is not in its view.

Callers come from
  ftnchek -nocheck -quiet -crossref=calls <all files>
run once over the whole tree. The checker reads Fortran 77 only; it is given
copies (in the work directory) in which RECURSIVE, PURE and ELEMENTAL before
a unit head are blanked, INTERFACE blocks are comment lines and
PROCEDURE(I) :: P reads EXTERNAL P, since it otherwise files the rest of such
a file under an unnamed main program. It still stumbles over array sections
and attribute lists, so a second caller figure inverts the compiler's own
external references.

How the dump is read (the decisions behind every set):
- A unit is a top-level "Namespace:" block. Its name is the "procedure name"
  line; "master.N.NAME" (a unit with ENTRY statements) gives NAME; MAIN__ (a
  main program without PROGRAM statement) is named after its file, from its
  last "/" to its last ".", in the file's case, as MODLEX names it. All other
  names are upper-cased; all are cut at 31 characters, as MODLEX records
  them.
- Kind: the unit's own symbol says PROGRAM, BLOCK-DATA, FUNCTION or
  SUBROUTINE.
- ENTRY names are the symbols with the ENTRY attribute other than the unit's
  own name (and not the ENTRY-MASTER); they belong on the MODULE lines, not
  in any set below.
- The unit's own name, and a function's result (which is the same symbol
  unless RESULT names another), are in no set. Compiler temporaries
  ("__convert_i4_r4" ...) and names holding "." are skipped.
- Intrinsics: every symbol marked INTRINSIC-PROC or INTRINSIC, whether named
  in an INTRINSIC statement or merely used, is in no set; so are the names a
  USE statement brings in (USE-ASSOC), which the compiler takes from a
  module. Marks with an argument, such as DUMMY(IN), count as the mark.
- Implicitly typed names appear in the symtree as soon as they are used,
  marked IMPLICIT-TYPE; they count like declared ones. The one exception is
  a name that is only a dummy argument of a statement function: it is left
  out when it is implicitly typed and the unit's code, values and array specs
  never name it outside that statement function (a declared one stays: its
  type statement names it in the unit).
- locals: flavor VARIABLE (or a typed name of unknown flavor) that is not
  DUMMY and not IN-COMMON.
- arguments: every DUMMY symbol, variables and dummy procedures alike, of the
  unit and of its ENTRY statements.
- named constants: flavor PARAMETER.
- statement functions: STATEMENT-PROC.
- common members: the "common: /BLOCK/ names" lines give the labeled blocks,
  and a name that "Equivalence:" sets tie, directly or through other sets,
  to a member of a block lies in that block (the compiler marks only the
  direct ones IN-COMMON); an IN-COMMON symbol in none of them is in blank
  common.
- external functions: a PROCEDURE that is not dummy, intrinsic, statement
  function, the unit itself or an entry, and carries FUNCTION or a type.
- external subroutines: such a PROCEDURE that carries SUBROUTINE.
- An EXTERNAL name that is never referenced and has no type is of unknown
  kind: it is left out of both external sets on both sides (whatever kind
  MODLEX gives it) but counts as a reference for callers.
- An interface body (a PROCEDURE with a formal argument list but no
  EXTERNAL-PROC / DUMMY-PROC mark) is in no set.
- A unit that calls itself (CALL NAME in its code, or NAME[[...]] for a
  function with a RESULT variable), under its own or an entry's name, lists
  that name among its external references, as MODLEX reports a recursive
  call.
- Secondary figures: for the names that both sides list (locals,
  arguments, named constants, statement functions, common members), the
  type and size as the report spells them (REAL*8, COMPLEX*16,
  CHARACTER*(*); a character length the dump gives as an expression is not
  compared) and the category word (ARRAY for a name with DIMENSION, else
  VARIABLE; FUNCTION or SUBROUTINE for a dummy procedure whose use tells).
- Callers: ftnchek's "X called by:" and "X entry Y called by:" lists, the
  entries folded into their unit; "%MAIN" (an unnamed main program) matches
  the callers of ours that are main programs without PROGRAM statement
  (named after their files), and nothing when there are none. Both sides
  compare names only.

On our side: LOCAL VARIABLES rows with storage ARG are arguments, category
PARAMETER or storage PARAM named constants, STMNT FUNC statement functions,
any other row a local; common rows give (block, name), blank common the
block ""; EXTERNAL REFERENCES rows with SUBROUTINE in the type column are
subroutines, the others functions.

A unit whose name is defined in several files of the tree (alternative
implementations) is compared with the last definition in file order, the
one whose report a run keeps; the others are listed, not counted.
A unit without a report of its own counts as a disagreement in every
category; the share among the units that have one is printed beside it.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

NAME_CUT = 31
SOURCE_SUFFIXES = (".f", ".F", ".for", ".FOR")
CATEGORIES = ("locals", "arguments", "named constants", "statement functions",
              "common members", "external functions", "external subroutines")
KIND_WORDS = ("PROGRAM", "SUBROUTINE", "FUNCTION", "BLOCK DATA")
PROC_MARKS = ("EXTERNAL-PROC", "DUMMY-PROC", "INTRINSIC-PROC",
              "STATEMENT-PROC", "MODULE-PROC", "INTERNAL-PROC")


def cut(name):
    return name.upper()[:NAME_CUT]


def cut_as_is(name):
    """A name as a report prints it: MODLEX upper-cases source text, but a
    main program without PROGRAM statement keeps the case of its file."""
    return name[:NAME_CUT]


def file_stem(path):
    base = path.rsplit("/", 1)[-1]
    return base.rsplit(".", 1)[0] if "." in base else base


def new_unit(name, source):
    return {"name": name, "kind": None, "source": source, "entries": set(),
            "types": {}, "categories": {}, "unknown externals": set(),
            **{category: set() for category in CATEGORIES}}


# ---------------------------------------------------------------- compiler

def split_namespaces(dump):
    """Top-level namespaces of a dump: (procedure name, common lines,
    symbols, code lines). A symbol is a dict of its detail lines."""
    spaces = []
    current = None
    symbol = None
    in_code = False
    for line in dump.splitlines():
        if line.startswith("Namespace:"):
            current = {"name": None, "commons": [], "equivalences": [],
                       "symbols": [], "code": []}
            spaces.append(current)
            symbol = None
            in_code = False
            continue
        if current is None:
            continue
        stripped = line.strip()
        if line.startswith("procedure name = ") and current["name"] is None:
            current["name"] = line.split("=", 1)[1].strip()
        elif in_code:
            if stripped.startswith("------"):
                in_code = False
            else:
                current["code"].append(stripped)
        elif line.startswith("  code:"):
            in_code = True
            symbol = None
        elif line.startswith("  common: "):
            current["commons"].append(stripped[len("common: "):])
        elif line.startswith("  Equivalence: "):
            # "unit:name, unit:name(2), ...": the names of one set.
            current["equivalences"].append(
                [re.sub(r"\(.*", "", item.strip()).split(":")[-1]
                 for item in stripped[len("Equivalence: "):].split(",")
                 if ":" in item])
        elif line.startswith("  symtree: "):
            match = re.search(r"\|\| symbol: '([^']*)'", line)
            symbol = {"name": match.group(1) if match else "",
                      "type": "", "attributes": [], "result": None,
                      "arglist": None, "values": []}
            current["symbols"].append(symbol)
        elif symbol is not None and line.startswith("    "):
            if stripped.startswith("type spec :"):
                symbol["type"] = stripped.split(":", 1)[1].strip()
            elif stripped.startswith("attributes:"):
                # "DUMMY(IN)", "USE-ASSOC(ieee_arithmetic)": the mark alone.
                inner = stripped.split(":", 1)[1].strip()[1:-1]
                symbol["attributes"] = [word.split("(", 1)[0] for word in inner.split()]
            elif stripped.startswith("result:"):
                symbol["result"] = stripped.split(":", 1)[1].strip()
            elif stripped.startswith("Formal arglist:"):
                symbol["arglist"] = stripped.split(":", 1)[1].split()
            else:
                symbol["values"].append(stripped)
    return spaces


def report_type(type_spec):
    """The compiler's type spec as the report spells it, or None."""
    match = re.fullmatch(r"\((\w+) ?(.*?) ?(\d+)\)", type_spec)
    if not match:
        return None
    base, length, kind = match.group(1), match.group(2).strip(), int(match.group(3))
    if base in ("REAL", "INTEGER", "LOGICAL"):
        return "%s*%d" % (base, kind)
    if base == "COMPLEX":
        return "COMPLEX*%d" % (2 * kind)
    if base == "CHARACTER":
        if length == "()":
            return "CHARACTER*(*)"
        length_match = re.fullmatch(r"(\d+)(_\d+)?", length)
        return "CHARACTER*%s" % length_match.group(1) if length_match else None
    return None


def dummy_procedure_category(symbol, attributes):
    """The category word of a dummy procedure, or None while its use does
    not tell (an EXTERNAL dummy that is only passed on)."""
    if "SUBROUTINE" in attributes:
        return "SUBROUTINE"
    if "FUNCTION" in attributes or symbol["type"] != "(UNKNOWN 0)":
        return "FUNCTION"
    return None


def unit_from_namespace(space, source):
    name = space["name"] or ""
    master = re.fullmatch(r"master\.\d+\.(\w+)", name)
    if master:
        name = master.group(1)
    own_key = name.lower()
    main_program = own_key == "main__"
    if main_program:
        name = file_stem(source)
    unit = new_unit(cut_as_is(name) if main_program else cut(name), source)
    unit["unnamed main"] = main_program
    qualifier = (space["name"] or "") + ":"
    symbols = {}
    for symbol in space["symbols"]:
        symbols.setdefault(symbol["name"], symbol)

    own = symbols.get(own_key) or symbols.get(space["name"] or "")
    marks = set(own["attributes"]) if own else set()
    if "PROGRAM" in marks or "IS-MAIN-PROGRAM" in marks:
        unit["kind"] = "PROGRAM"
    elif "BLOCK-DATA" in marks:
        unit["kind"] = "BLOCK DATA"
    elif "FUNCTION" in marks:
        unit["kind"] = "FUNCTION"
    elif "SUBROUTINE" in marks:
        unit["kind"] = "SUBROUTINE"
    own_names = {own_key}
    if own and own["result"]:
        own_names.add(own["result"])

    for symbol in space["symbols"]:
        attributes = set(symbol["attributes"])
        if "ENTRY" in attributes and "ENTRY-MASTER" not in attributes \
                and symbol["name"] != own_key:
            unit["entries"].add(cut(symbol["name"]))
            if symbol["result"]:
                own_names.add(symbol["result"])
    entry_names = {entry.lower() for entry in unit["entries"]}

    # Text in which a name counts as used: code, values and array specs of
    # every symbol but the statement functions (whose bodies name their own
    # dummies).
    used_text = "\n".join(space["code"])
    used_text += "\n" + "\n".join(
        value for symbol in space["symbols"]
        if "STATEMENT-PROC" not in symbol["attributes"]
        for value in symbol["values"])
    statement_dummies = set()
    for symbol in space["symbols"]:
        if "STATEMENT-PROC" in symbol["attributes"]:
            statement_dummies.update(symbol["arglist"] or [])

    labeled = {}
    for line in space["commons"]:
        match = re.fullmatch(r"/(\w*)/\s*(.*)", line)
        if match:
            for member in re.split(r"[,\s]+", match.group(2).strip()):
                if member:
                    labeled[member] = cut(match.group(1))
    # A name that EQUIVALENCE sets tie, directly or through other sets, to
    # a member of a block lies in that block. The compiler marks IN-COMMON
    # only the names of a set that holds a member itself.
    blocks_of = dict(labeled)

    def spread_over_equivalences():
        spreading = True
        while spreading:
            spreading = False
            for names in space["equivalences"]:
                blocks = {blocks_of[name] for name in names if name in blocks_of}
                for name in names:
                    if blocks and name not in blocks_of:
                        blocks_of[name] = min(blocks)
                        spreading = True

    spread_over_equivalences()
    for symbol in space["symbols"]:
        if "IN-COMMON" in symbol["attributes"] and symbol["name"] not in blocks_of:
            blocks_of[symbol["name"]] = ""
    spread_over_equivalences()
    in_common = set(blocks_of)
    labeled = {name: block for name, block in blocks_of.items() if block}

    for symbol in space["symbols"]:
        lower = symbol["name"]
        if not re.fullmatch(r"[a-z][a-z0-9_$]*", lower):
            continue
        if lower in own_names or lower in entry_names \
                or lower == (space["name"] or ""):
            continue
        attributes = set(symbol["attributes"])
        flavor = symbol["attributes"][0] if symbol["attributes"] else ""
        upper = cut(lower)
        typed = report_type(symbol["type"])
        if attributes & {"INTRINSIC-PROC", "INTRINSIC", "USE-ASSOC"}:
            continue
        category = "ARRAY" if "DIMENSION" in attributes else "VARIABLE"
        if "DUMMY" in attributes:
            unit["arguments"].add(upper)
            if flavor == "PROCEDURE":
                category = dummy_procedure_category(symbol, attributes)
        elif flavor == "PARAMETER":
            unit["named constants"].add(upper)
            category = "PARAMETER"
        elif "STATEMENT-PROC" in attributes:
            unit["statement functions"].add(upper)
            category = "STMNT FUNC"
        elif "IN-COMMON" in attributes or (lower in in_common and flavor == "VARIABLE"):
            unit["common members"].add((labeled.get(lower, ""), upper))
        elif flavor == "PROCEDURE":
            if not attributes & set(PROC_MARKS) and symbol["arglist"] is not None:
                continue  # an interface body
            if "SUBROUTINE" in attributes:
                unit["external subroutines"].add(upper)
            elif "FUNCTION" in attributes or symbol["type"] != "(UNKNOWN 0)":
                unit["external functions"].add(upper)
            else:
                unit["unknown externals"].add(upper)
            continue
        elif flavor == "VARIABLE" or (flavor.startswith("UNKNOWN") and typed):
            if lower in statement_dummies and "IMPLICIT-TYPE" in attributes \
                    and not re.search(re.escape(qualifier + lower) + r"(?![\w$])",
                                      used_text) \
                    and "DIMENSION" not in attributes:
                continue
            unit["locals"].add(upper)
        else:
            continue
        if typed:
            unit["types"][upper] = typed
        if category:
            unit["categories"][upper] = category

    # A call of the unit itself, under its own name or an entry's.
    for callee in {own_key} | entry_names:
        called = re.compile(r"(^|\s)CALL %s \(" % re.escape(callee))
        referenced = re.compile(r"(^|[\s(\[])%s\[\[" % re.escape(callee))
        for line in space["code"]:
            if called.search(line):
                unit["external subroutines"].add(cut(callee))
            elif unit["kind"] == "FUNCTION" and referenced.search(line):
                unit["external functions"].add(cut(callee))
    return unit


def run_compiler(path, include_dirs):
    command = ["gfortran", "-fsyntax-only", "-fdump-fortran-original",
               "-std=legacy"]
    for directory in include_dirs:
        command += ["-I", directory]
    command.append(path)
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=600)
    except (OSError, subprocess.TimeoutExpired) as error:
        return path, 1, "", str(error)
    return (path, done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


def compiler_view(sources, include_dirs, jobs):
    """Units per file of the files the compiler accepts, and the rejected
    files with the first line of their messages."""
    units_by_file = {}
    rejected = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, status, dump, messages in pool.map(
                lambda source: run_compiler(source, include_dirs), sources):
            spaces = split_namespaces(dump)
            units = [unit_from_namespace(space, path) for space in spaces]
            units_by_file[path] = units
            if status != 0:
                first = next((line for line in messages.splitlines()
                              if line.startswith(("Error", "Fatal"))), "")
                rejected[path] = first
    return units_by_file, rejected


# ----------------------------------------------------------------- checker

UNIT_PREFIX = re.compile(r"^(\s*)((?:(?:RECURSIVE|PURE|ELEMENTAL)\s+)+)(?=\S)", re.I)
INTERFACE_START = re.compile(r"^\s*(ABSTRACT\s+)?INTERFACE\b", re.I)
INTERFACE_END = re.compile(r"^\s*END\s*INTERFACE\b", re.I)
PROCEDURE_DECLARATION = re.compile(r"^(\s*)PROCEDURE\s*\(\s*\w+\s*\)\s*::\s*(.*)$", re.I)


def checker_line(line, in_interface):
    """One fixed-form line as the checker is given it, and whether an
    INTERFACE block goes on after it."""
    if not line or line[0] in "CcDd*!" or len(line) < 7 or line[5] not in " 0":
        return ("C" + line[1:] if in_interface and line else line), in_interface
    label, text = line[:6], line[6:]
    if in_interface:
        return "C" + line[1:], not INTERFACE_END.match(text)
    if INTERFACE_START.match(text):
        return "C" + line[1:], True
    prefix = UNIT_PREFIX.match(text)
    if prefix:
        text = prefix.group(1) + " " * len(prefix.group(2)) + text[prefix.end():]
    declaration = PROCEDURE_DECLARATION.match(text)
    if declaration:
        text = declaration.group(1) + "EXTERNAL " + declaration.group(2)
    return label + text, False


def checker_copy(source, directory):
    """A copy of a source for the checker, which reads Fortran 77 only:
    RECURSIVE, PURE and ELEMENTAL before a unit head are blanked, INTERFACE
    blocks become comment lines and PROCEDURE(I) :: P becomes EXTERNAL P.
    Without this the checker files everything after such a line under an
    unnamed main program."""
    with open(source, "rb") as stream:
        lines = stream.read().decode("latin-1").split("\n")
    in_interface = False
    out = []
    for line in lines:
        changed, in_interface = checker_line(line, in_interface)
        out.append(changed)
    copy = os.path.join(directory, os.path.basename(source))
    with open(copy, "wb") as stream:
        stream.write("\n".join(out).encode("latin-1"))
    return copy


def checker_callers(sources, include_dirs, work):
    """Callers per routine from ftnchek's cross-reference, or None when
    ftnchek is missing. Entry lists are filed under their unit."""
    if shutil.which("ftnchek") is None:
        return None, []
    directory = os.path.join(work, "checker")
    os.mkdir(directory)
    copies = [checker_copy(source, directory) for source in sources]
    command = ["ftnchek", "-nocheck", "-quiet", "-crossref=calls"]
    command += ["-include=" + directory for directory in include_dirs]
    done = subprocess.run(command + copies, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, cwd=directory)
    text = done.stdout.decode("utf-8", "replace")
    with open(os.path.join(work, "ftnchek.out"), "w") as out:
        out.write(text)
    troubled = []
    current_file = None
    for line in text.splitlines():
        if line.startswith("File ") and line.endswith(":"):
            current_file = line[5:-1]
        elif "syntax error" in line and current_file \
                and (not troubled or troubled[-1] != current_file):
            troubled.append(current_file)
    callers = {}
    current = None
    started = False
    for line in text.splitlines():
        if "Cross-reference list:" in line:
            started = True
            continue
        if not started:
            continue
        head = re.match(r"^(\S+)(?: entry (\S+))? called by:\s*$", line)
        if head:
            current = callers.setdefault(cut(head.group(1)), set())
            continue
        if line.startswith((" ", "\t")) and current is not None:
            current.update(cut(word) for word in line.split())
        else:
            current = None
    return callers, troubled


# -------------------------------------------------------------- our reports

def read_report(path):
    """One report file: MODULE (kind, name) lines and its sets."""
    report = {"file": os.path.basename(path), "modules": [],
              "callers": set(), "types": {}, "categories": {},
              **{category: set() for category in CATEGORIES}}
    with open(path, "rb") as stream:
        lines = stream.read().decode("latin-1").splitlines()
    section = None
    block = None
    for line in lines:
        if line.startswith("MODULE:  ") or (section == "MODULE"
                                              and line.startswith(" " * 9)
                                              and line.strip()):
            section = "MODULE"
            text = line[9:].strip()
            for word in KIND_WORDS:
                if text.startswith(word + " "):
                    report["modules"].append(
                        (word, cut_as_is(text[len(word) + 1:].strip())))
                    break
            else:
                report["modules"].append(("", cut_as_is(text)))
            continue
        if line.startswith("*****"):
            if section == "MODULE":
                section = None
            continue
        for heading, name in (("LOCAL VARIABLES:", "LOCAL"),
                              ("BLANK COMMON VARIABLES:", "BLANK"),
                              ("LABELED COMMON VARIABLES:", "LABELED"),
                              ("EXTERNAL REFERENCES:", "EXTERNAL")):
            if line.startswith(heading):
                section = name
                block = None
                break
        else:
            if line.startswith("CALLED BY:"):
                section = "CALLED"
                line = line[len("CALLED BY:"):]
            if section == "CALLED":
                text = line.strip()
                if text and text != "NONE":
                    report["callers"].add(cut_as_is(text.split()[-1]))
                continue
            read_row(report, section, line, block)
            if section == "LABELED" and "COMMON NAME:  " in line:
                block = cut(line.split("COMMON NAME:  ", 1)[1].strip())
    return report


def read_row(report, section, line, block):
    if section is None or not line or line.startswith(("-----", " ")) \
            or line.startswith(("Symbol ", "Storage")):
        return
    name = cut(line[:31].strip())
    if not name:
        return
    type_text = line[41:54].strip()
    category = line[55:65].strip()
    storage = line[66:71].strip()
    if section == "LOCAL":
        if storage == "ARG":
            report["arguments"].add(name)
        elif category == "PARAMETER" or storage == "PARAM":
            report["named constants"].add(name)
        elif category == "STMNT FUNC":
            report["statement functions"].add(name)
        else:
            report["locals"].add(name)
        report["types"][name] = type_text
        report["categories"][name] = category
    elif section in ("BLANK", "LABELED"):
        report["common members"].add(("" if section == "BLANK" else block or "?", name))
        report["types"][name] = type_text
        report["categories"][name] = category
    elif section == "EXTERNAL":
        if line[32:42].strip() == "SUBROUTINE":
            report["external subroutines"].add(name)
        else:
            report["external functions"].add(name)


def run_chain(build_dir, sources, flags, work):
    relative = [os.path.relpath(source, work) for source in sources]
    command = [os.path.join(build_dir, "MODLEX"), "/N"] + flags + relative
    done = subprocess.run(command, cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    messages = done.stderr.decode("latin-1")
    # "Extracting symbols from file F:  KIND NAME" tells where a unit came from.
    found_in = {}
    for line in messages.splitlines():
        match = re.match(r"Extracting symbols from file (.*):  (\S+(?: DATA)?) (\S+)$", line)
        if match:
            found_in.setdefault(cut_as_is(match.group(3)), set()).add(
                os.path.normpath(os.path.join(work, match.group(1))))
    reports = []
    for entry in sorted(os.listdir(work)):
        if entry.upper().endswith(".RPT"):
            reports.append(read_report(os.path.join(work, entry)))
    return done.returncode, reports, found_in


# -------------------------------------------------------------- comparison

def percent(count, total):
    return "%5.1f%% (%d/%d)" % (100.0 * count / total if total else 0.0, count, total)


def compare(units, reports, callers_by_checker, callers_by_compiler,
            excluded_names, details):
    """Prints the figures; writes per-unit differences to details."""
    own_reports = {}
    entry_reports = {}
    entry_owner = {entry: unit["name"] for unit in units.values()
                   for entry in unit["entries"]}
    unnamed_mains = {unit["name"] for unit in units.values() if unit.get("unnamed main")}
    false_reports = []
    for report in reports:
        names = [name for _, name in report["modules"]]
        owners = [name for name in names if name in units]
        if owners:
            for name in owners:
                own_reports.setdefault(name, []).append(report)
        elif any(name in entry_owner for name in names):
            for name in names:
                if name in entry_owner:
                    entry_reports.setdefault(entry_owner[name], []).append(report)
        elif not any(name in excluded_names for name in names):
            false_reports.append(report)

    total = len(units)
    exactly_one = sum(1 for name in units if len(own_reports.get(name, [])) == 1)
    missing = sorted(name for name in units if name not in own_reports)
    several = sorted(name for name in units if len(own_reports.get(name, [])) > 1)
    kind_right = 0
    agree = {category: 0 for category in CATEGORIES + ("callers (ftnchek)",
                                                       "callers (compiler)")}
    types_agree = 0
    categories_agree = 0
    with_report = 0
    for name in sorted(units):
        unit = units[name]
        candidates = own_reports.get(name, [])
        lines = []
        if not candidates:
            lines.append("  no report of its own" + (
                "; reported under an entry name in %s" % ", ".join(
                    r["file"] for r in entry_reports[name])
                if name in entry_reports else ""))
            details.append("%s %s (%s)\n%s\n" % (unit["kind"], name,
                                                  unit["source"], "\n".join(lines)))
            continue
        with_report += 1
        # Several reports: the one whose MODULE line carries the right kind.
        report = next((r for r in candidates if (unit["kind"], name) in r["modules"]),
                      candidates[0])
        if len(candidates) > 1:
            lines.append("  %d reports: %s" % (len(candidates),
                                               ", ".join(r["file"] for r in candidates)))
        kinds = [kind for kind, module in report["modules"] if module == name]
        if unit["kind"] in kinds:
            kind_right += 1
        else:
            lines.append("  kind: report %s, compiler %s (%s)" % (
                "/".join(kinds), unit["kind"], report["file"]))
        ours_entries = {module for _, module in report["modules"]} - {name}
        if ours_entries != unit["entries"]:
            lines.append("  entries: missing %s extra %s" % (
                " ".join(sorted(unit["entries"] - ours_entries)) or "-",
                " ".join(sorted(ours_entries - unit["entries"])) or "-"))
        unknown = unit["unknown externals"]
        for category in CATEGORIES:
            theirs = unit[category]
            ours = report[category]
            if category.startswith("external"):
                ours = ours - unknown
            if ours == theirs:
                agree[category] += 1
                continue
            lines.append("  %s: missing %s; extra %s" % (
                category, format_names(theirs - ours), format_names(ours - theirs)))
        for label, callers in (("callers (ftnchek)", callers_by_checker),
                               ("callers (compiler)", callers_by_compiler)):
            if callers is None:
                continue
            theirs = set(callers.get(name, set()))
            for entry in unit["entries"]:
                theirs |= callers.get(entry, set())
            ours = report["callers"]
            if label == "callers (ftnchek)" and "%MAIN" in theirs and ours & unnamed_mains:
                theirs = (theirs - {"%MAIN"}) | (ours & unnamed_mains)
            if label == "callers (compiler)":
                # The compiler has no view of the units of the files it
                # rejects, so none of their calls.
                ours = ours - excluded_names
            if ours == theirs:
                agree[label] += 1
            else:
                lines.append("  %s: missing %s; extra %s" % (
                    label, format_names(theirs - ours), format_names(ours - theirs)))
        wrong_types = sorted(
            "%s %s/%s" % (symbol, report["types"][symbol], unit["types"][symbol])
            for symbol in unit["types"]
            if symbol in report["types"] and report["types"][symbol]
            != unit["types"][symbol])
        if wrong_types:
            lines.append("  types (ours/compiler): " + " ".join(wrong_types))
        else:
            types_agree += 1
        wrong_categories = sorted(
            "%s %s/%s" % (symbol, report["categories"][symbol].replace(" ", "_"),
                          unit["categories"][symbol].replace(" ", "_"))
            for symbol in unit["categories"]
            if symbol in report["categories"] and report["categories"][symbol]
            != unit["categories"][symbol])
        if wrong_categories:
            lines.append("  categories (ours/compiler): " + " ".join(wrong_categories))
        else:
            categories_agree += 1
        if lines:
            details.append("%s %s (%s) in %s\n%s\n" % (
                unit["kind"], name, unit["source"], report["file"], "\n".join(lines)))
    for report in false_reports:
        details.append("false unit: %s in %s\n" % (
            " ".join("%s %s" % module for module in report["modules"]), report["file"]))

    print("units the compiler sees:          %d" % total)
    print("units with exactly one report:    %s" % percent(exactly_one, total))
    print("units missing a report:           %d" % len(missing))
    print("units with several reports:       %d" % len(several))
    print("reports under an entry name only: %d" % sum(
        len(entry_reports.get(name, [])) for name in missing))
    print("false units (reports of no unit): %d" % len(false_reports))
    print("unit kind right:                  %s" % percent(kind_right, total))
    print("category agreement (all units; among the %d with a report):" % with_report)
    for category in agree:
        if category.startswith("callers") and (
                (category.endswith("(ftnchek)") and callers_by_checker is None)):
            continue
        print("  %-22s %-22s %s" % (category, percent(agree[category], total),
                                    percent(agree[category], with_report)))
    print("types and sizes agree (secondary): %s" % percent(types_agree, total))
    print("categories agree (secondary):      %s" % percent(categories_agree, total))
    return (exactly_one == total and not false_reports and kind_right == total
            and types_agree == total and categories_agree == total
            and all(count == total for category, count in agree.items()
                    if not (category == "callers (ftnchek)" and callers_by_checker is None)))


def format_names(names):
    if not names:
        return "-"
    return " ".join(sorted("/%s/%s" % name if isinstance(name, tuple) else name
                           for name in names))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("source_dir")
    parser.add_argument("--flags", default="/S",
                        help="MODLEX flags besides /N (default /S)")
    parser.add_argument("--out", help="file for the per-unit differences")
    parser.add_argument("--include", action="append", default=[],
                        help="directory of INCLUDE files for the compiler")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--keep", action="store_true",
                        help="keep the work directory")
    parser.add_argument("--check", type=int, metavar="UNITS",
                        help="exit status 1 unless the compiler sees UNITS units, "
                        "no file is rejected and every figure is 100%%; "
                        "77 when gfortran or ftnchek is missing")
    args = parser.parse_args()

    needed = ("gfortran", "ftnchek") if args.check is not None else ("gfortran",)
    for tool in needed:
        if shutil.which(tool) is None:
            print("compare_with_compiler: %s not found" % tool, file=sys.stderr)
            return 77 if args.check is not None else 2
    modlex = os.path.join(args.build_dir, "MODLEX")
    if not os.access(modlex, os.X_OK):
        print("compare_with_compiler: no MODLEX in %s" % args.build_dir, file=sys.stderr)
        return 2
    source_dir = os.path.abspath(args.source_dir)
    sources = sorted(os.path.join(source_dir, entry) for entry in os.listdir(source_dir)
                     if entry.endswith(SOURCE_SUFFIXES)
                     and os.path.isfile(os.path.join(source_dir, entry)))
    if not sources:
        print("compare_with_compiler: no Fortran sources in %s" % source_dir,
              file=sys.stderr)
        return 2
    include_dirs = [source_dir] + [os.path.abspath(d) for d in args.include]

    work = tempfile.mkdtemp(prefix="modlex-compare-")
    try:
        status, reports, found_in = run_chain(os.path.abspath(args.build_dir), sources,
                                              args.flags.split(), work)
        units_by_file, rejected = compiler_view(sources, include_dirs, args.jobs)
        checker, troubled = checker_callers(sources, include_dirs, work)
    finally:
        if args.keep:
            print("work directory: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)

    # Units of rejected files are left out, on both sides.
    excluded_names = set()
    for path in rejected:
        for unit in units_by_file[path]:
            excluded_names.add(unit["name"])
            excluded_names.update(unit["entries"])
        excluded_names.update(name for name, files in found_in.items() if path in files)
    units = {}
    shadowed = []
    for path in sources:
        if path in rejected:
            continue
        for unit in units_by_file[path]:
            if unit["name"] in units:
                shadowed.append("%s in %s (kept: %s)" % (
                    unit["name"], units[unit["name"]]["source"], path))
            units[unit["name"]] = unit
    for name in excluded_names:
        units.pop(name, None)

    callers_by_compiler = {}
    for unit in units.values():
        for callee in (unit["external functions"] | unit["external subroutines"]
                       | unit["unknown externals"]):
            callers_by_compiler.setdefault(callee, set()).add(unit["name"])

    details = []
    print("tree: %s, %d files, MODLEX /N %s (exit status %d)" % (
        source_dir, len(sources), args.flags, status))
    print("files the compiler rejects:       %d" % len(rejected))
    for path in sorted(rejected):
        print("  %s: %s" % (os.path.relpath(path, source_dir), rejected[path]))
    if shadowed:
        print("unit names defined in several files: %d (the last one is compared)"
              % len(shadowed))
    if checker is None:
        print("ftnchek not found: callers from the compiler's references only")
    else:
        print("files with ftnchek syntax errors: %d" % len(troubled))
    all_agree = compare(units, reports, checker, callers_by_compiler,
                        excluded_names, details)
    if args.out:
        with open(args.out, "w") as out:
            if shadowed:
                out.write("defined again later in the tree:\n  %s\n\n" % "\n  ".join(shadowed))
            if troubled:
                out.write("ftnchek syntax errors in:\n  %s\n\n" % "\n  ".join(
                    os.path.basename(path) for path in troubled))
            out.write("\n".join(details))
    if args.check is not None:
        if len(units) != args.check or rejected or not all_agree:
            print("check failed: expected %d units, all in agreement" % args.check)
            if not args.out:
                sys.stdout.write("\n".join(details))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
