// The example's site and the fixture's in headless Chromium, opened from
// file://, at a phone's width (360 px) and a desktop's (1280 px): every
// page loads with no console error and no failed request, nothing is asked
// of the network, and no page is wider than the phone's screen (tables
// scroll inside their box). The search box finds names as one types, tells
// how many, and is used from the keyboard (arrows, Enter, Escape); without
// the script the search page lists every name by initial and the box leads
// there. Line numbers of where-used columns become links into the listing,
// the listing numbers its lines and marks the one addressed, and a table
// of the units sorts from the keyboard. Screenshots of every page at both
// widths go to the folder given.
//
// node site_browser_test.js PLAYWRIGHT_CORE_DIR CHROMIUM SITE_DIR FIXTURE_SITE_DIR SHOT_DIR
"use strict";

const path = require("path");
const { pathToFileURL } = require("url");

const [modules, chromiumPath, siteDir, fixtureDir, shotDir] = process.argv.slice(2);
const { chromium } = require(path.join(modules, "playwright-core"));

const pages = [
  [siteDir, "index.html"], [siteDir, "unit_HEAT.html"], [siteDir, "unit_MOVE.html"],
  [siteDir, "common_GRID.html"], [siteDir, "source_HEAT.FOR.html"],
  [siteDir, "include_GRID.INC.html"], [siteDir, "disagreements.html"], [siteDir, "search.html"],
  [siteDir, "names_T.html"],
  [fixtureDir, "unit_DSOLVE.html"], [fixtureDir, "unit_DDRIVE.html"], [fixtureDir, "unit_DFACT.html"],
  [fixtureDir, "common_DLS001.html"], [fixtureDir, "source_DDRIVE.FOR.html"],
];
const widths = [{ name: "phone", width: 360, height: 740 }, { name: "desktop", width: 1280, height: 900 }];
const searches = [
  { typed: "ADVANCE", wanted: "unit_ADVANCE.html" },
  { typed: "grid", wanted: "common_GRID.html" },
  { typed: "STEP", wanted: "unit_HEAT.html#sym-STEP" },
];

const problems = [];

function url(folder, name) {
  return pathToFileURL(path.join(folder, name)).href;
}

function watch(page, name) {
  page.on("console", message => {
    if (message.type() === "error") problems.push(`${name}: console error: ${message.text()}`);
  });
  page.on("pageerror", error => problems.push(`${name}: script error: ${error.message}`));
  page.on("requestfailed", request =>
    problems.push(`${name}: failed request ${request.url()}: ${request.failure().errorText}`));
  page.on("request", request => {
    if (!request.url().startsWith("file:") && !request.url().startsWith("data:"))
      problems.push(`${name}: request outside the site: ${request.url()}`);
  });
}

async function everyPageAtEachWidth(browser) {
  for (const { name: screen, width, height } of widths) {
    const context = await browser.newContext({ viewport: { width, height } });
    for (const [folder, name] of pages) {
      const page = await context.newPage();
      watch(page, `${name} at ${width} px`);
      await page.goto(url(folder, name), { waitUntil: "load" });
      await page.waitForTimeout(50);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      if (wide > width + 1)
        problems.push(`${name} at ${width} px: the page is ${wide} px wide`);
      await page.screenshot({ path: path.join(shotDir, `${screen}-${name.replace(".html", "")}.png`),
                              fullPage: true });
      await page.close();
    }
    await context.close();
  }
}

async function searchFromTheKeyboard(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  watch(page, "search");
  await page.goto(url(siteDir, "unit_HEAT.html"), { waitUntil: "load" });
  for (const { typed, wanted } of searches) {
    await page.fill("#search", "");
    await page.focus("#search");
    const started = Date.now();
    await page.keyboard.type(typed);
    try {
      await page.waitForSelector(`#results a[href="${wanted}"]`, { timeout: 5000 });
      console.log(`search ${typed}: ${wanted} listed after ${Date.now() - started} ms`);
    } catch (error) {
      const listed = await page.$$eval("#results a", links => links.map(a => a.getAttribute("href")));
      problems.push(`search ${typed}: ${wanted} not listed; listed: ${listed.join(" ")}`);
    }
  }
  // "T" matches many names: the count says how many, all of them shown.
  await page.fill("#search", "");
  await page.keyboard.type("T");
  await page.waitForSelector("#results li");
  const shown = await page.$$eval("#results li", items => items.length);
  const count = await page.textContent("#count");
  if (count !== String(shown))
    problems.push(`search T: ${shown} results shown, the count says "${count}"`);
  // Arrows choose, Enter goes: the second result of "ADVANCE".
  await page.fill("#search", "");
  await page.keyboard.type("ADVANCE");
  await page.waitForSelector("#results li");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowUp");
  const chosen = await page.$eval('#results li[aria-selected="true"] a', a => a.getAttribute("href"));
  const active = await page.$eval("#search", box => box.getAttribute("aria-activedescendant"));
  if (active !== "result-0") problems.push(`search: the box points at ${active}, not result-0`);
  await Promise.all([page.waitForNavigation(), page.keyboard.press("Enter")]);
  if (!page.url().endsWith(chosen))
    problems.push(`search: Enter led to ${page.url()}, not ${chosen}`);
  // Escape empties and closes.
  await page.focus("#search");
  await page.keyboard.type("GRID");
  await page.waitForSelector("#results li");
  await page.keyboard.press("Escape");
  if ((await page.$$("#results li")).length !== 0 || (await page.inputValue("#search")) !== "")
    problems.push("search: Escape left results or text");
  // "/" brings the box from anywhere on the page.
  await page.keyboard.press("/");
  if (!(await page.evaluate(() => document.activeElement.id === "search")))
    problems.push('search: "/" did not bring the search box');
  await page.screenshot({ path: path.join(shotDir, "search.png") });
  await context.close();
}

async function linesAndSorting(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  watch(page, "lines");
  // The Set column of INFO links into the listing.
  await page.goto(url(fixtureDir, "unit_DSOLVE.html"), { waitUntil: "load" });
  const links = await page.$$eval("#sym-INFO td a", all => all.map(a => a.getAttribute("href")));
  if (!links.includes("source_DSOLVE.FOR.html#L46"))
    problems.push(`where used: INFO's lines link to ${links.join(" ")}`);
  // The listing numbers its lines and marks the one addressed.
  await page.goto(url(fixtureDir, "source_DSOLVE.FOR.html") + "#L46", { waitUntil: "load" });
  const numbered = await page.$$eval(".gutter a", all => all.length);
  const marked = await page.$eval(".listing .hit", mark => !mark.hidden);
  if (numbered !== 69 || !marked)
    problems.push(`listing: ${numbered} line numbers, line 46 ${marked ? "" : "not "}marked`);
  // Every name of the unit's statements links to its row: INFO of line 46.
  try {
    await page.waitForSelector('.code a[href="unit_DSOLVE.html#sym-INFO"]:not(:first-child)',
                               { timeout: 5000 });
    const names = await page.$$eval('.code a[href="unit_DSOLVE.html#sym-INFO"]', all => all.length);
    if (names < 8) problems.push(`listing: INFO linked ${names} times`);
  } catch (error) {
    problems.push("listing: the names of DSOLVE's statements are not linked");
  }
  // The units table sorts by Callers from the keyboard: Tab to its head.
  await page.goto(url(siteDir, "index.html"), { waitUntil: "load" });
  const column = 1 + await page.$$eval("#units thead th",
                                       heads => heads.findIndex(h => h.textContent === "Callers"));
  await page.focus(`#units th:nth-child(${column}) button`);
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  const cells = `#units tbody tr td:nth-child(${column})`;
  const firstCallers = await page.$eval(cells, cell => cell.textContent);
  const most = await page.$$eval(cells, all => Math.max(...all.map(c => Number(c.textContent))));
  if (Number(firstCallers) !== most)
    problems.push(`sorting by callers: first row has ${firstCallers}, the most is ${most}`);
  await context.close();
}

async function withoutTheScript(browser) {
  const context = await browser.newContext({ viewport: { width: 360, height: 740 },
                                             javaScriptEnabled: false });
  const page = await context.newPage();
  watch(page, "no script");
  await page.goto(url(siteDir, "unit_HEAT.html"), { waitUntil: "load" });
  // The search box is a form that leads to the page of every initial.
  await page.fill("#search", "ADVANCE");
  await Promise.all([page.waitForNavigation(), page.press("#search", "Enter")]);
  if (!/search\.html\?q=ADVANCE$/.test(page.url()))
    problems.push(`no script: the search box led to ${page.url()}`);
  await page.click('nav.initials a[href="names_A.html"]');
  const advance = await page.$$eval('a[href="unit_ADVANCE.html"]', all => all.length);
  if (advance === 0) problems.push("no script: names_A.html has no link to ADVANCE");
  await page.screenshot({ path: path.join(shotDir, "no-script-names_A.png"), fullPage: true });
  await context.close();
}

async function main() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    await everyPageAtEachWidth(browser);
    await searchFromTheKeyboard(browser);
    await linesAndSorting(browser);
    await withoutTheScript(browser);
  } finally {
    await browser.close();
  }
  if (problems.length > 0) {
    console.error(problems.join("\n"));
    process.exit(1);
  }
  console.log("browser test passed");
}

main().catch(error => { console.error(error); process.exit(1); });
