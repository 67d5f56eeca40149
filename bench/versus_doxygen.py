#!/usr/bin/env python3
"""The facts of doxygen's routine pages looked for on MODHTML's pages.

    bench/versus_doxygen.py DOXYGEN_HTML DOXYGEN_DOT MODHTML_SITE SOURCES ROUTINE...

bench/versus_doxygen.sh runs both programs on Reference LAPACK and this
script on 20 routines.

DOXYGEN_HTML is the html folder doxygen wrote for Fortran sources with
EXTRACT_ALL, SOURCE_BROWSER and call and caller graphs; DOXYGEN_DOT the
html folder of the same run with DOT_CLEANUP = NO, which keeps the graphs'
dot files (it may be the same folder). For each routine (its name as its
file has it, dgesv for dgesv.f) the facts of doxygen's page are read:

- the signature: each argument in order with its type and dimensions;
- the documentation: the text before the sections, each \\par section
  ("Purpose:"), each parameter's direction and text, the authors;
- the callees and callers that its call and caller graphs draw, those one
  call away and those two calls away;
- the source link: the line and file of the definition.

Each is then looked for on MODHTML's page of the routine: the argument
table (name, type, dimensions, documented intent), the documentation's text
(compared with blanks and line ends run together), the calls and callers
tables, the call picture and the lists beside it, and the source line.
Facts that doxygen gets wrong are told and not counted: an edge of a
routine to itself where MODHTML's calls table has no such call, and a call
that the calling routine's source (SOURCES/name.f) does not hold: the
callee's name is no word of its statements outside strings (doxygen links
'DGESVD' in ILAENV( 6, 'DGESVD', ...) as a call). Prints each missing fact and, per kind, how
many of doxygen's facts the pages hold; exit status 1 when one is missing.
Standard library only.
"""

import html
import os
import re
import sys

TYPES = {
    "integer": "INTEGER*4", "real": "REAL*4", "double precision": "REAL*8",
    "complex": "COMPLEX*8", "complex*16": "COMPLEX*16", "double complex": "COMPLEX*16",
    "logical": "LOGICAL*4", "character": "CHARACTER*1", "character*1": "CHARACTER*1",
    "character*(*)": "CHARACTER*(*)",
}


def text_of(fragment):
    """Text of an HTML fragment, blanks and line ends run together."""
    plain = html.unescape(re.sub(r"<[^>]+>", " ", fragment)).replace("\xa0", " ")
    return " ".join(plain.split())


def doxygen_anchor(folder, routine):
    """The page and anchor of the routine's documentation."""
    with open(os.path.join(folder, "%s_8f.html" % routine), encoding="utf-8") as f:
        page = f.read()
    found = re.search(r'<a class="el" href="([^"#]+)#([^"]+)">%s</a>' % re.escape(routine), page)
    return found.group(1), found.group(2)


def doxygen_facts(folder, dot_folder, routine):
    page_name, anchor = doxygen_anchor(folder, routine)
    with open(os.path.join(folder, page_name), encoding="utf-8") as f:
        page = f.read()
    start = page.index('<a id="%s"' % anchor)
    end = page.find('<a id="', start + 10)
    item = page[start:end if end > 0 else len(page)]
    facts = {}
    proto = item[:item.index('<div class="memdoc">')]
    types = [text_of(t) for t in re.findall(r'<td class="paramtype">(.*?)</td>', proto, re.S)]
    names = [text_of(n).rstrip(",").strip() for n in
             re.findall(r'<td class="paramname">(.*?)</td>', proto, re.S)]
    facts["signature"] = list(zip(names, types))
    doc = item[item.index('<div class="memdoc">'):]
    doc = doc[:doc.find('<p class="definition">')] if '<p class="definition">' in doc else doc
    texts = []
    lead = re.match(r'\s*<div class="memdoc">\s*<p>(.*?)</p>', doc, re.S)
    if lead:
        texts.append(("text", text_of(lead.group(1))))
    for title, body in re.findall(r'<dl class="section user"><dt>(.*?)</dt><dd>(.*?)</dd></dl>', doc, re.S):
        texts.append((text_of(title), text_of(body)))
    facts["sections"] = texts
    facts["parameters"] = [
        (text_of(name), text_of(direction).strip("[]"), text_of(body))
        for direction, name, body in re.findall(
            r'<td class="paramdir">(.*?)</td><td class="paramname">(.*?)</td><td>(.*?)</td></tr>',
            doc, re.S)]
    authors = re.search(r'<dl class="section author"><dt>Author</dt>(.*?)</dl>', doc, re.S)
    facts["authors"] = [text_of(a) for a in re.findall(r"<dd>(.*?)</dd>", authors.group(1), re.S)] \
        if authors else []
    definition = re.search(r'Definition at line <a[^>]*>(\d+)</a> of file <a[^>]*>([^<]+)</a>', item)
    facts["definition"] = (int(definition.group(1)), definition.group(2)) if definition else None
    base = os.path.join(dot_folder, "%s_%s" % (page_name[:-len(".html")], anchor))
    facts["callees"] = graph_levels(base + "_cgraph.dot", False)
    facts["callers"] = graph_levels(base + "_icgraph.dot", True)
    return facts


def graph_levels(path, reversed_edges):
    """Routines of a doxygen graph by their distance from its first node,
    and whether it draws the routine calling itself."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        dot = f.read()
    labels = dict(re.findall(r'(Node\d+) \[label="([^"]+)"', dot))
    edges = re.findall(r"(Node\d+) -> (Node\d+)", dot)
    # A caller graph's edges point from the callee's node to its callers'.
    adjacent = {}
    for a, b in edges:
        adjacent.setdefault(a, []).append(b)
    levels, seen, frontier = [], {"Node1"}, ["Node1"]
    while frontier:
        following = []
        for node in frontier:
            for other in adjacent.get(node, []):
                if other not in seen:
                    seen.add(other)
                    following.append(other)
        if following:
            levels.append({labels[n].upper() for n in following})
        frontier = following
    named = {(labels[a].upper(), labels[b].upper()) for a, b in edges if a in labels and b in labels}
    return {"levels": levels, "self": ("Node1", "Node1") in edges, "edges": named}


def modhtml_facts(site, routine):
    with open(os.path.join(site, "unit_%s.html" % routine.upper()), encoding="utf-8") as f:
        page = f.read()
    facts = {}
    arguments = page.split('<h2 id="arguments">', 1)
    rows = []
    if len(arguments) > 1:
        table = arguments[1].split("</tbody>", 1)[0]
        for name, row in re.findall(r'<tr id="sym-([^"]+)">(.*?)(?=<tr |$)', table, re.S):
            cells = [text_of(c) for c in row.split("<td>")[1:]]
            rows.append((name, cells))
    facts["arguments"] = rows
    documentation = page.split('<h2 id="documentation">', 1)
    brief = re.search(r'<p class="brief">(.*?)</p>', page, re.S)
    facts["documentation"] = (text_of(brief.group(1)) + " " if brief else "") + \
        (text_of(documentation[1].split("</div>", 1)[0]) if len(documentation) > 1 else "")
    section = lambda name: page.split('<h2 id="%s">' % name, 1)[1].split("<h2 ", 1)[0] \
        if '<h2 id="%s">' % name in page else ""
    facts["calls"] = set(re.findall(r'<a class="(?:call|passes|names)" href="unit_([^".#]+)\.html', section("calls")))
    facts["callers"] = set(re.findall(r'<a class="(?:caller|passer|namer)" href="unit_([^".#]+)\.html',
                                      section("called-by")))
    facts["neighbourhood"] = set(re.findall(r'href="unit_([^".#]+)\.html', section("picture")))
    source = re.search(r'Source <a class="source" href="[^"#]+#L(\d+)">([^<]+)</a>', page)
    facts["definition"] = (int(source.group(1)), os.path.basename(source.group(2))) if source else None
    return facts


def fortran_type(doxygen_type):
    """The type as MODHTML words it, and the dimensions, of doxygen's
    "double precision, dimension( lda, * )"."""
    kind, _, dimension = doxygen_type.partition(", dimension")
    kind = kind.strip().lower()
    word = TYPES.get(kind)
    if word is None and kind.startswith("character*"):
        word = "CHARACTER*" + kind[len("character*"):].strip("()") if "(*)" not in kind else "CHARACTER*(*)"
    dims = "".join(dimension.split()).upper()
    return word or kind.upper(), dims


def source_names(sources, routine, cache={}):
    """The words of a routine's statements outside comments and strings,
    in capitals: what its source can call."""
    if routine not in cache:
        words = set()
        for suffix in (".f", ".F"):
            path = os.path.join(sources, routine.lower() + suffix)
            if not os.path.exists(path):
                continue
            with open(path, encoding="latin-1") as f:
                for line in f:
                    if line[:1] in "*cC!" or not line.strip():
                        continue
                    code = re.sub(r"'[^']*'?|\"[^\"]*\"?", " ", line[6:72].split("!")[0])
                    words.update(w.upper() for w in re.findall(r"[A-Za-z][A-Za-z0-9_]*", code))
        cache[routine] = words
    return cache[routine]


def compare(doxygen, ours, routine, counts, missing, sources):
    def check(kind, ok, what):
        counts.setdefault(kind, [0, 0])
        counts[kind][1] += 1
        if ok:
            counts[kind][0] += 1
        else:
            missing.append("%s: %s: %s" % (routine, kind, what))

    shown = {name: cells for name, cells in ours["arguments"]}
    order = [name for name, _ in ours["arguments"]]
    check("signature: arguments in order", [n.upper() for n, _ in doxygen["signature"]] == order,
          "%s against %s" % ([n for n, _ in doxygen["signature"]], order))
    for name, dtype in doxygen["signature"]:
        word, dims = fortran_type(dtype)
        cells = shown.get(name.upper(), [])
        # #, argument, type, dimensions, intent, ...
        type_cell = cells[2] if len(cells) > 2 else ""
        dims_cell = "".join(cells[3].split()).upper() if len(cells) > 3 else ""
        check("signature: types", type_cell.split(" ")[0] == word or
              (word.startswith("CHARACTER") and type_cell.startswith("CHARACTER")),
              "%s is %s, the page says %s" % (name, word, type_cell))
        check("signature: dimensions", dims == dims_cell,
              "%s has %s, the page says %s" % (name, dims, dims_cell))
    documentation = ours["documentation"]
    for title, text in doxygen["sections"]:
        check("documentation: sections", text in documentation, "%s: %s" % (title, text[:60]))
    for name, direction, text in doxygen["parameters"]:
        check("documentation: parameter texts", text in documentation, "%s: %s" % (name, text[:60]))
        cells = shown.get(name.upper(), [])
        check("documentation: parameter directions", len(cells) > 4 and cells[4] == direction,
              "%s is [%s], the page says %s" % (name, direction, cells[4] if len(cells) > 4 else None))
    for author in doxygen["authors"]:
        check("documentation: authors", author in documentation, author)
    if doxygen["definition"]:
        check("source link", ours["definition"] == doxygen["definition"],
              "%s against %s" % (doxygen["definition"], ours["definition"]))
    for kind, table in (("callees", "calls"), ("callers", "callers")):
        graph = doxygen[kind]
        if graph is None:
            continue
        us = routine.upper()
        if graph["self"] and us not in ours[table]:
            counts.setdefault("wrong in doxygen: a routine calling itself", [0, 0])
            counts["wrong in doxygen: a routine calling itself"][1] += 1
        valid = {us}
        for distance, names in enumerate(graph["levels"][:2], 1):
            where = ours[table] if distance == 1 else ours["neighbourhood"] | ours[table]
            reached = set()
            for name in sorted(names - {us}):
                # The caller's source must name the callee, for an edge from
                # a routine of the level before that holds.
                def holds(near):
                    caller, callee = (near, name) if kind == "callees" else (name, near)
                    return (near, name) in graph["edges"] and callee in source_names(sources, caller)
                if not any(holds(near) for near in valid):
                    wrong = "wrong in doxygen: calls no source holds"
                    counts.setdefault(wrong, [0, 0])
                    counts[wrong][1] += 1
                    print("doxygen draws %s among the %s of %s %d call%s away, through no call "
                          "a source holds" % (name, kind, us, distance, "" if distance == 1 else "s"))
                    continue
                reached.add(name)
                check("%s %d call%s away" % (kind, distance, "" if distance == 1 else "s"),
                      name in where, name)
            valid = reached


def main(arguments):
    if len(arguments) < 5:
        print(__doc__)
        return 2
    doxygen_html, dot_html, site, sources = arguments[:4]
    counts, missing = {}, []
    for routine in arguments[4:]:
        compare(doxygen_facts(doxygen_html, dot_html, routine), modhtml_facts(site, routine), routine,
                counts, missing, sources)
    for line in missing:
        print("missing:", line)
    total_found = total = 0
    for kind in sorted(counts):
        found, all_of_them = counts[kind]
        if kind.startswith("wrong"):
            print("%-44s %5d (not counted)" % (kind, all_of_them))
            continue
        total_found += found
        total += all_of_them
        print("%-44s %5d of %5d" % (kind, found, all_of_them))
    print("%d routines: %d of doxygen's %d facts on MODHTML's pages" %
          (len(arguments) - 4, total_found, total))
    return 0 if total_found == total else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
