// The style sheet and the script of the site: plain CSS, and a small
// script that sorts tables by a click on their head and searches names
// as one types, loading the search data on first use.

#include "html/site_pages.h"

// Supplies the two fixed texts that every visitor's browser works with: a style sheet and a
// script, each returned from a raw string without input or state. They depend on each other
// through the ids "search" and "results" and the classes "sortable" and "what", so a name changed
// in one must change in the other and in the page markup. Once the page's document is loaded, the
// script attaches its handlers for sorting and for the search. Search data arrives as a second
// script that defines MODHTML_SEARCH, with its pages, kinds and rows tied together by number.
std::string style_sheet()
{
    // The text starts right after the opening parenthesis, so the sheet has no blank first line,
    // and it ends at the first )CSS" sequence, which must not occur inside it. The rule for
    // #results:empty hides the list whenever the script has cleared it, so no separate show or
    // hide step exists. The rule for span:target marks the listing line that the address's
    // fragment names.
    return R"CSS(body { font-family: sans-serif; margin: 0; color: #222; background: #fff; }
header { background: #234; color: #fff; padding: 0.5em 1em; position: relative; }
header a { color: #fff; margin-right: 1em; }
#search { width: 20em; padding: 0.2em; }
#results { position: absolute; left: 1em; top: 2.2em; background: #fff; color: #222;
  list-style: none; margin: 0; padding: 0; border: 1px solid #888; max-height: 24em;
  overflow-y: auto; z-index: 10; min-width: 28em; }
#results:empty { display: none; }
#results li { padding: 0.15em 0.5em; }
#results li a { color: #124; margin: 0; }
#results .what { color: #666; font-size: 85%; margin-left: 0.5em; }
main { padding: 0.5em 1em 2em 1em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: left; vertical-align: top; }
th { background: #eef; }
table.sortable th { cursor: pointer; }
td.number { text-align: right; }
.mark { color: #a00; font-size: 85%; }
.disagree, td.disagree { background: #fdd; }
.note { color: #555; font-style: italic; }
.type { color: #555; font-size: 85%; }
ul.columns { columns: 16em; }
.picture svg { max-width: 100%; height: auto; }
pre.listing { font-family: monospace; line-height: 1.25; tab-size: 8; }
pre.listing a.number { color: #999; text-decoration: none; display: inline-block; width: 5em;
  text-align: right; margin-right: 0.5em; user-select: none; }
pre.listing span:target { background: #ffa; }
)CSS";
}

// Sorting treats a column as numeric only when every row's cell holds digits alone: 9 and 10 then
// sort as 9, 10, but a single "-" in the column makes it text, and 10 comes before 9. The table's
// data attributes remember the last column and direction, so a second click on the same head
// reverses the order, and a click on another head starts ascending.
std::string site_script()
{
    // The search state goes from idle to loading to ready, and a failed load returns it to idle so
    // that the next focus or keystroke tries again. The waiting callback reads the box when it
    // runs, not when it was queued, so the latest text is searched. Whole matches are collected
    // without a limit and the joined list is cut at 50: with 2 whole matches and 50 that begin
    // with the text, 48 of the latter are shown. Names are set through textContent, so none is
    // taken as markup.
    return R"JS(// Sortable tables and the name search of the site.
"use strict";

function sortTable(table, column) {
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const ascending = table.dataset.column !== String(column) || table.dataset.order !== "up";
  const key = row => row.cells[column] ? row.cells[column].textContent : "";
  const numeric = rows.every(row => /^\s*\d+\s*$/.test(key(row)));
  rows.sort((a, b) => {
    const x = key(a), y = key(b);
    const order = numeric ? Number(x) - Number(y) : (x < y ? -1 : x > y ? 1 : 0);
    return ascending ? order : -order;
  });
  rows.forEach(row => body.appendChild(row));
  table.dataset.column = String(column);
  table.dataset.order = ascending ? "up" : "down";
}

function setUpSorting() {
  document.querySelectorAll("table.sortable").forEach(table => {
    Array.from(table.tHead.rows[0].cells).forEach((head, column) => {
      head.addEventListener("click", () => sortTable(table, column));
    });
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

function showResults(box, list) {
  const wanted = box.value.trim().toUpperCase();
  list.textContent = "";
  if (wanted === "" || typeof MODHTML_SEARCH === "undefined") return;
  // Whole names first, then names that begin with the text, then the rest.
  const data = MODHTML_SEARCH;
  const exact = [], starts = [], contains = [];
  for (const row of data.rows) {
    const name = row[0].toUpperCase();
    if (name === wanted) exact.push(row);
    else if (name.startsWith(wanted)) { if (starts.length < RESULT_LIMIT) starts.push(row); }
    else if (contains.length < RESULT_LIMIT && name.includes(wanted)) contains.push(row);
  }
  for (const row of exact.concat(starts, contains).slice(0, RESULT_LIMIT)) {
    const [href, label] = data.pages[row[2]];
    const kind = data.kinds[row[1]];
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = row[3] ? href + "#" + row[3] : href;
    link.textContent = row[0];
    const what = document.createElement("span");
    what.className = "what";
    what.textContent = label.toUpperCase() === upperName(row) ? kind : kind + " in " + label;
    item.appendChild(link);
    item.appendChild(what);
    list.appendChild(item);
  }
}

function upperName(row) {
  return row[0].toUpperCase();
}

function setUpSearch() {
  const box = document.getElementById("search");
  const list = document.getElementById("results");
  if (!box || !list) return;
  const update = () => loadSearchData(() => showResults(box, list));
  box.addEventListener("focus", () => loadSearchData(() => showResults(box, list)));
  box.addEventListener("input", update);
  box.addEventListener("keydown", event => {
    if (event.key === "Escape") { box.value = ""; list.textContent = ""; }
  });
}

document.addEventListener("DOMContentLoaded", () => { setUpSorting(); setUpSearch(); });
)JS";
}
