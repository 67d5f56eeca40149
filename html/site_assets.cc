// The style sheet and the script of the site: plain CSS for any screen and
// either colour scheme, and a small script that sorts tables, filters long
// ones, searches names from the keyboard, links the line numbers of the
// where-used columns and numbers the lines of listings. Every page reads
// without the script; the script only adds to it.

#include "html/site_pages.h"

// Several selectors here match things that no page holds until site_script() builds them: #count,
// #results and its li items, .filter, .gutter, .hit, the buttons in table heads, and the aria-sort
// and aria-selected states. A class or id renamed on one side has to be renamed on the other. The
// result list also depends on a rule here to vanish: the script closes it just by emptying its
// text, and "#results:empty" then hides the box. Its position is absolute against the header,
// which is why the header is position: relative.
std::string style_sheet()
{
    // The raw string ends at the first )CSS", so the sheet must not contain that sequence; escapes
    // such as \25B2 reach the browser unchanged. The dark scheme redefines only the variables, so
    // a colour written directly into a rule would stay the same in both schemes. In listings,
    // .code has z-index 0 to form its own stacking context: the .hit bar inside it, at -1, then
    // lies behind the text but not behind the whole listing. The gutter takes its font and line
    // height from ".listing pre"; changing these for one column alone would move numbers away from
    // their lines.
    return R"CSS(:root { --fg: #222; --bg: #fff; --muted: #666; --link: #0645ad; --rule: #bbb;
  --head: #eef; --bar: #234; --bar-fg: #fff; --mark: #a00; --bad: #fdd; --hit: #ffa;
  --keyword: #708; --comment: #2a6b2a; --string: #a31515; --label: #b35900;
  --box: #f4f6ff; --self: #ffe9a8; --outside: #fff; color-scheme: light dark; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #ddd; --bg: #16181c; --muted: #999; --link: #8ab4f8; --rule: #444;
    --head: #263042; --bar: #0d1b2a; --bar-fg: #eee; --mark: #ff8a80; --bad: #4a1f1f;
    --hit: #4a4a1a; --keyword: #d7a6ff; --comment: #7fc77f; --string: #f19a8a;
    --label: #f0b060; --box: #1f2633; --self: #5a4a12; --outside: #16181c; }
}
body { font-family: sans-serif; margin: 0; color: var(--fg); background: var(--bg);
  line-height: 1.35; }
a { color: var(--link); }
header { background: var(--bar); color: var(--bar-fg); padding: 0.4em 1em; position: relative;
  display: flex; flex-wrap: wrap; gap: 0.4em 1em; align-items: center; }
header a { color: var(--bar-fg); margin-right: 1em; }
header form { flex: 1 1 14em; max-width: 28em; display: flex; gap: 0.5em; align-items: center; }
#search { flex: 1; min-width: 0; padding: 0.3em; font-size: 1em; }
#count { font-size: 85%; white-space: nowrap; }
#results { position: absolute; left: 0.5em; right: 0.5em; top: 100%; max-width: 40em;
  background: var(--bg); color: var(--fg); list-style: none; margin: 0; padding: 0;
  border: 1px solid var(--rule); max-height: 60vh; overflow-y: auto; z-index: 10; }
#results:empty { display: none; }
#results li { padding: 0.25em 0.5em; cursor: pointer; }
#results li[aria-selected="true"] { background: var(--head); }
#results li a { color: var(--link); margin: 0; }
#results .what { color: var(--muted); font-size: 85%; margin-left: 0.5em; }
main { padding: 0.5em 1em 2em 1em; max-width: 100%; box-sizing: border-box; }
h1, h2, h3, p, li, dd { overflow-wrap: anywhere; }
h1 .kind { color: var(--muted); font-weight: normal; }
.signature code { font-size: 1.05em; overflow-wrap: anywhere; }
.brief { font-style: italic; }
nav.toc a, nav.initials a { margin-right: 0.8em; display: inline-block; }
.scroll { overflow-x: auto; max-width: 100%; }
/* Every table scrolls inside its own box: no page is wider than the screen. */
table { border-collapse: collapse; margin: 0.5em 0; display: block; overflow-x: auto;
  max-width: 100%; }
th, td { border: 1px solid var(--rule); padding: 0.15em 0.5em; text-align: left;
  vertical-align: top; }
th { background: var(--head); }
th button { font: inherit; color: inherit; background: none; border: 0; padding: 0;
  cursor: pointer; text-align: left; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
td.number { text-align: right; }
table.names td:first-child, #units td { white-space: nowrap; }
.filter { margin: 0.5em 0 0 0; padding: 0.2em; }
.mark { color: var(--mark); font-size: 85%; }
.disagree, td.disagree { background: var(--bad); }
.note { color: var(--muted); font-style: italic; }
.type { color: var(--muted); font-size: 85%; }
ul.columns { columns: 14em; }
.doc pre, .doc dd pre { white-space: pre-wrap; overflow-wrap: anywhere; background: var(--box);
  padding: 0.4em; margin: 0.3em 0; }
.doc dt { font-weight: bold; margin-top: 0.5em; }
.doc dd { margin-left: 1.5em; }
table.layout th:first-child, table.layout td:first-child { position: sticky; left: 0;
  z-index: 1; background: var(--head); }
.picture { overflow-x: auto; }
svg.calls { font-family: sans-serif; font-size: 10px; }
svg.calls rect { fill: var(--box); stroke: var(--fg); height: 22px; rx: 3px; }
svg.calls rect.self { fill: var(--self); stroke-width: 2; }
svg.calls rect.outside { fill: var(--outside); stroke-dasharray: 3 2; }
svg.calls text { fill: var(--fg); text-anchor: middle; }
svg.calls a:focus rect, svg.calls a:hover rect { stroke: var(--link); stroke-width: 2; }
svg.calls path { fill: none; stroke: var(--fg); marker-end: url(#arrow); }
svg.calls path.passes { stroke-dasharray: 4 3; }
svg.calls marker path { fill: var(--fg); stroke: none; }
.listing { display: flex; position: relative; overflow-x: auto; }
.listing pre { margin: 0; font-family: monospace; line-height: 1.3; tab-size: 8; }
.listing .gutter { color: var(--muted); text-align: right; padding-right: 0.8em;
  user-select: none; }
.listing .gutter a { color: var(--muted); text-decoration: none; }
.listing .hit { position: absolute; left: 0; right: 0; background: var(--hit); z-index: -1; }
.listing .code { position: relative; z-index: 0; flex: 1; }
.listing b { color: var(--keyword); font-weight: bold; }
.listing i { color: var(--comment); font-style: normal; }
.listing q { color: var(--string); }
.listing q::before, .listing q::after { content: none; }
.listing u { color: var(--label); text-decoration: none; }
.listing .code a { color: inherit; text-decoration: underline dotted; }
dl.names dt { font-weight: bold; margin-top: 0.3em; }
dl.names dd { margin-left: 1.5em; }
@media (max-width: 600px) {
  main { padding: 0.4em 0.5em 1.5em 0.5em; }
  h1 { font-size: 1.3em; }
  th, td { padding: 0.1em 0.3em; }
  /* Rows one line high: the table scrolls sideways instead. */
  table.names td, table.calls td, table.callers td { white-space: nowrap; }
  header a { margin-right: 0.6em; }
}
@media print {
  header, .filter, #results { display: none; }
  body { color: #000; background: #fff; }
  .scroll, .listing, .picture { overflow: visible; }
  a { color: inherit; text-decoration: none; }
  h2 { break-after: avoid; }
  tr, .doc dd { break-inside: avoid; }
}
)CSS";
}

// Nothing runs until DOMContentLoaded, when five setup functions each look for their own elements
// and do nothing on pages without them. The listing and the search box share search-data.js,
// loaded once on demand. It defines MODHTML_SEARCH: pages as [href, label], kinds, and rows of
// [name, kind index, page index, anchor]. An anchor of 1 is short for "sym-" and the name in
// capitals, so a row "abc" with 1 leads to #sym-ABC; check_site_links expands it the same way, so
// both must change together. Sorting moves the row elements themselves, so rows hidden by a filter
// stay hidden.
std::string site_script()
{
    // Being raw, the text keeps its backslashes for JavaScript's own regular expressions and
    // strings. A column sorts as numbers only if every cell is digits: 9, 10, 100 keep that order,
    // but one empty cell makes it text, with "10" before "9". Splitting "12, 40" on captured
    // digits puts the numbers at odd indexes, which linkNumbers relies on. The marked line is
    // placed by division: 200 lines in 3000 pixels give 15 each, so #L41 starts at 600; data-lines
    // must therefore match the real line count. linkListingNames counts newlines even in text it
    // skips, or later lines would fall into the wrong unit.
    return R"JS(// Sortable and filtered tables, the name search, line links and the
// numbers of listings.
"use strict";

function sortTable(table, column, head) {
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const ascending = head.getAttribute("aria-sort") !== "ascending";
  const key = row => row.cells[column] ? row.cells[column].textContent : "";
  const numeric = rows.every(row => /^\s*\d+\s*$/.test(key(row)));
  rows.sort((a, b) => {
    const x = key(a), y = key(b);
    const order = numeric ? Number(x) - Number(y) : (x < y ? -1 : x > y ? 1 : 0);
    return ascending ? order : -order;
  });
  rows.forEach(row => body.appendChild(row));
  Array.from(head.parentNode.cells).forEach(cell => cell.removeAttribute("aria-sort"));
  head.setAttribute("aria-sort", ascending ? "ascending" : "descending");
}

// Each head of a sortable table becomes a button, so that the keyboard
// reaches it.
function setUpSorting() {
  document.querySelectorAll("table.sortable").forEach(table => {
    Array.from(table.tHead.rows[0].cells).forEach((head, column) => {
      const button = document.createElement("button");
      button.type = "button";
      while (head.firstChild) button.appendChild(head.firstChild);
      head.appendChild(button);
      button.addEventListener("click", () => sortTable(table, column, head));
    });
  });
}

const FILTER_ROWS = 50;

// A filter box above every table of more than FILTER_ROWS rows.
function setUpFilters() {
  document.querySelectorAll("table").forEach(table => {
    if (!table.tBodies[0] || table.tBodies[0].rows.length <= FILTER_ROWS) return;
    const box = document.createElement("input");
    box.type = "search";
    box.className = "filter";
    box.placeholder = "Filter " + table.tBodies[0].rows.length + " rows";
    box.setAttribute("aria-label", "Filter the rows of the table below");
    const holder = table.parentNode.classList.contains("scroll") ? table.parentNode : table;
    holder.parentNode.insertBefore(box, holder);
    box.addEventListener("input", () => {
      const wanted = box.value.trim().toUpperCase();
      for (const row of table.tBodies[0].rows)
        row.hidden = wanted !== "" && !row.textContent.toUpperCase().includes(wanted);
    });
  });
}

// The numbers of the where-used and call-line columns (heads of class
// "l") become links into the listing that the row or the table names.
function setUpLineLinks() {
  document.querySelectorAll("table").forEach(table => {
    if (!table.tHead) return;
    const columns = [];
    Array.from(table.tHead.rows[0].cells).forEach((head, i) => {
      if (head.classList.contains("l")) columns.push(i);
    });
    if (columns.length === 0) return;
    for (const row of table.tBodies[0].rows) {
      // The row's listing (a caller's), else the page's.
      const holder = row.closest("[data-l]");
      if (!holder) continue;
      const page = holder.dataset.l;
      for (const i of columns) {
        const cell = row.cells[i];
        if (cell) linkNumbers(cell, page);
      }
    }
  });
}

function linkNumbers(cell, page) {
  for (const node of Array.from(cell.childNodes)) {
    if (node.nodeType !== Node.TEXT_NODE || !/\d/.test(node.data)) continue;
    const parts = node.data.split(/(\d+)/);
    const pieces = document.createDocumentFragment();
    parts.forEach((part, i) => {
      if (i % 2 === 1) {
        const link = document.createElement("a");
        link.href = page + "#L" + part;
        link.textContent = part;
        pieces.appendChild(link);
      } else if (part !== "") {
        pieces.appendChild(document.createTextNode(part));
      }
    });
    cell.replaceChild(pieces, node);
  }
}

// A listing's line numbers, and the line the address names marked.
function setUpListing() {
  const listing = document.querySelector(".listing[data-lines]");
  if (!listing) return;
  const count = Number(listing.dataset.lines);
  const gutter = document.createElement("pre");
  gutter.className = "gutter";
  gutter.setAttribute("aria-hidden", "true");
  const numbers = [];
  for (let i = 1; i <= count; ++i) numbers.push('<a href="#L' + i + '">' + i + "</a>");
  gutter.innerHTML = numbers.join("\n");
  listing.insertBefore(gutter, listing.firstChild);
  const mark = document.createElement("div");
  mark.className = "hit";
  mark.hidden = true;
  listing.querySelector(".code").appendChild(mark);
  const show = () => {
    const found = /^#L(\d+)$/.exec(location.hash);
    if (!found || Number(found[1]) < 1 || Number(found[1]) > count) { mark.hidden = true; return; }
    const code = listing.querySelector(".code");
    const height = code.getBoundingClientRect().height / Math.max(count, 1);
    mark.style.top = (Number(found[1]) - 1) * height + "px";
    mark.style.height = height + "px";
    mark.hidden = false;
    const top = code.getBoundingClientRect().top + window.scrollY + (Number(found[1]) - 1) * height;
    window.scrollTo(0, Math.max(0, top - window.innerHeight / 3));
  };
  window.addEventListener("hashchange", show);
  show();
  linkListingNames(listing);
}

// Every name of a unit's statements becomes a link to its row on the
// unit's page (data-units gives each unit's page and lines; the search
// data, each page's names): comments, strings, keywords and the links
// the page has already are left as they are.
function linkListingNames(listing) {
  const fields = (listing.dataset.units || "").split(" ");
  const units = [];
  for (let i = 0; i + 2 < fields.length; i += 3)
    units.push({ page: fields[i], first: Number(fields[i + 1]), last: Number(fields[i + 2]) });
  if (units.length === 0) return;
  loadSearchData(() => {
    if (typeof MODHTML_SEARCH === "undefined") return;
    const data = MODHTML_SEARCH;
    const wanted = new Set(units.map(unit => unit.page));
    const names = new Map();
    for (const row of data.rows) {
      const page = data.pages[row[2]][0];
      const anchor = anchorOf(row);
      if (!wanted.has(page) || !anchor || !anchor.startsWith("sym-")) continue;
      if (!names.has(page)) names.set(page, new Map());
      names.get(page).set(row[0].toUpperCase(), page + "#" + anchor);
    }
    const code = listing.querySelector(".code");
    const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
    const nodes = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    let line = 1;
    const unitAt = number => units.find(unit => number >= unit.first && number <= unit.last);
    for (const node of nodes) {
      const parts = node.data.split(/(\n|[A-Za-z][A-Za-z0-9_$]*)/);
      if (node.parentNode !== code) {
        line += parts.filter(part => part === "\n").length;
        continue;
      }
      let changed = false;
      const pieces = document.createDocumentFragment();
      for (const part of parts) {
        if (part === "\n") { ++line; pieces.appendChild(document.createTextNode(part)); continue; }
        const unit = /^[A-Za-z]/.test(part) ? unitAt(line) : undefined;
        const href = unit && names.has(unit.page) ? names.get(unit.page).get(part.toUpperCase()) : undefined;
        if (href) {
          const link = document.createElement("a");
          link.href = href;
          link.textContent = part;
          pieces.appendChild(link);
          changed = true;
        } else if (part !== "") {
          pieces.appendChild(document.createTextNode(part));
        }
      }
      if (changed) code.replaceChild(pieces, node);
    }
  });
}

let searchState = "idle";
// What to do once the data is in: the last request made while it loads,
// so that what was typed meanwhile is searched as soon as it arrives.
let whenLoaded = null;

function loadSearchData(then) {
  if (searchState === "ready") { then(); return; }
  whenLoaded = then;
  if (searchState === "loading") return;
  searchState = "loading";
  const script = document.createElement("script");
  script.src = "search-data.js";
  script.onload = () => {
    searchState = "ready";
    const waiting = whenLoaded;
    whenLoaded = null;
    if (waiting) waiting();
  };
  script.onerror = () => { searchState = "idle"; };
  document.head.appendChild(script);
}

const RESULT_LIMIT = 50;

function anchorOf(row) {
  return row[3] === 1 ? "sym-" + row[0].toUpperCase() : row[3];
}

// Whole names first, then names that begin with the text, then the rest;
// the count of every match is told.
function findNames(wanted) {
  const data = MODHTML_SEARCH;
  const exact = [], starts = [], contains = [];
  let total = 0;
  for (const row of data.rows) {
    const name = row[0].toUpperCase();
    if (name === wanted) { exact.push(row); ++total; }
    else if (name.startsWith(wanted)) { ++total; if (starts.length < RESULT_LIMIT) starts.push(row); }
    else if (name.includes(wanted)) { ++total; if (contains.length < RESULT_LIMIT) contains.push(row); }
  }
  return { shown: exact.concat(starts, contains).slice(0, RESULT_LIMIT), total: total };
}

function showResults(search) {
  const wanted = search.box.value.trim().toUpperCase();
  search.list.textContent = "";
  search.selected = -1;
  search.box.removeAttribute("aria-activedescendant");
  if (wanted === "" || typeof MODHTML_SEARCH === "undefined") {
    search.count.textContent = "";
    search.box.setAttribute("aria-expanded", "false");
    return;
  }
  const data = MODHTML_SEARCH;
  const found = findNames(wanted);
  found.shown.forEach((row, i) => {
    const [href, label] = data.pages[row[2]];
    const kind = data.kinds[row[1]];
    const item = document.createElement("li");
    item.id = "result-" + i;
    item.setAttribute("role", "option");
    const link = document.createElement("a");
    const anchor = anchorOf(row);
    link.href = anchor ? href + "#" + anchor : href;
    link.textContent = row[0];
    link.tabIndex = -1;
    const what = document.createElement("span");
    what.className = "what";
    what.textContent = label.toUpperCase() === row[0].toUpperCase() ? kind : kind + " in " + label;
    item.appendChild(link);
    item.appendChild(what);
    item.addEventListener("mousedown", event => { event.preventDefault(); location.href = link.href; });
    search.list.appendChild(item);
  });
  search.count.textContent = found.total === 0 ? "none found"
    : found.shown.length < found.total ? found.shown.length + " of " + found.total
    : String(found.total);
  search.box.setAttribute("aria-expanded", found.shown.length > 0 ? "true" : "false");
}

function select(search, index) {
  const items = search.list.children;
  if (items.length === 0) return;
  if (search.selected >= 0) items[search.selected].setAttribute("aria-selected", "false");
  search.selected = (index + items.length) % items.length;
  const item = items[search.selected];
  item.setAttribute("aria-selected", "true");
  search.box.setAttribute("aria-activedescendant", item.id);
  item.scrollIntoView({ block: "nearest" });
}

// The search box: results as one types, arrows to choose, Enter to go,
// Escape to close; "/" anywhere else brings the box.
function setUpSearch() {
  const box = document.getElementById("search");
  if (!box) return;
  const form = box.form;
  const count = document.createElement("output");
  count.id = "count";
  count.setAttribute("aria-live", "polite");
  form.appendChild(count);
  const list = document.createElement("ol");
  list.id = "results";
  list.setAttribute("role", "listbox");
  list.setAttribute("aria-label", "Names found");
  form.parentNode.appendChild(list);
  box.setAttribute("role", "combobox");
  box.setAttribute("aria-controls", "results");
  box.setAttribute("aria-expanded", "false");
  box.setAttribute("aria-autocomplete", "list");
  const search = { box: box, list: list, count: count, selected: -1 };
  const update = () => loadSearchData(() => showResults(search));
  box.addEventListener("focus", () => loadSearchData(() => {}));
  box.addEventListener("input", update);
  box.addEventListener("keydown", event => {
    const items = list.children;
    if (event.key === "ArrowDown") { event.preventDefault(); select(search, search.selected + 1); }
    else if (event.key === "ArrowUp") { event.preventDefault(); select(search, search.selected - 1); }
    else if (event.key === "Escape") {
      box.value = ""; showResults(search); box.blur();
    } else if (event.key === "Enter") {
      event.preventDefault();
      const chosen = search.selected >= 0 ? items[search.selected] : items[0];
      if (chosen) location.href = chosen.querySelector("a").href;
    }
  });
  box.addEventListener("blur", () => setTimeout(() => { list.textContent = ""; }, 150));
  document.addEventListener("keydown", event => {
    if (event.key === "/" && document.activeElement !== box &&
        !/^(INPUT|TEXTAREA)$/.test(document.activeElement.tagName)) {
      event.preventDefault();
      box.focus();
    }
  });
  // The page of names, reached by the form: what was asked is searched.
  const asked = new URLSearchParams(location.search).get("q");
  if (asked) { box.value = asked; box.focus(); update(); }
}

document.addEventListener("DOMContentLoaded", () => {
  setUpSorting();
  setUpFilters();
  setUpLineLinks();
  setUpListing();
  setUpSearch();
});
)JS";
}
