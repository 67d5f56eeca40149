// The example's site in headless Chromium, opened from file://: the index,
// a unit page, a COMMON page, a listing and the search page load with no console
// error and no failed request, nothing is asked of the network, and
// typing a unit, a COMMON block and a local variable into the search box
// lists their pages. Screenshots go to the folder given.
//
// node site_browser_test.js PLAYWRIGHT_CORE_DIR CHROMIUM SITE_DIR SHOT_DIR
"use strict";

const path = require("path");
const { pathToFileURL } = require("url");

const [modules, chromiumPath, siteDir, shotDir] = process.argv.slice(2);
const { chromium } = require(path.join(modules, "playwright-core"));

const pages = ["index.html", "unit_HEAT.html", "unit_MOVE.html", "common_GRID.html",
               "source_HEAT-2EFOR.html", "include_GRID-2EINC.html", "disagreements.html",
               "search.html"];
const searches = [
  { typed: "ADVANCE", wanted: "unit_ADVANCE.html" },
  { typed: "grid", wanted: "common_GRID.html" },
  { typed: "STEP", wanted: "unit_HEAT.html#sym-STEP" },
];

const problems = [];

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

async function main() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
    for (const name of pages) {
      const page = await context.newPage();
      watch(page, name);
      await page.goto(pathToFileURL(path.join(siteDir, name)).href, { waitUntil: "load" });
      await page.screenshot({ path: path.join(shotDir, name.replace(".html", ".png")),
                              fullPage: true });
      await page.close();
    }
    const page = await context.newPage();
    watch(page, "search");
    await page.goto(pathToFileURL(path.join(siteDir, "search.html")).href, { waitUntil: "load" });
    for (const { typed, wanted } of searches) {
      await page.fill("#search", "");
      const started = Date.now();
      await page.type("#search", typed);
      try {
        await page.waitForSelector(`#results a[href="${wanted}"]`, { timeout: 5000 });
        console.log(`search ${typed}: ${wanted} listed after ${Date.now() - started} ms`);
      } catch (error) {
        const listed = await page.$$eval("#results a", links => links.map(a => a.getAttribute("href")));
        problems.push(`search ${typed}: ${wanted} not listed; listed: ${listed.join(" ")}`);
      }
      await page.screenshot({ path: path.join(shotDir, `search-${typed}.png`) });
    }
    // The units table sorts by a click on a column head.
    await page.goto(pathToFileURL(path.join(siteDir, "index.html")).href, { waitUntil: "load" });
    const column = 1 + await page.$$eval("#units thead th",
                                         heads => heads.findIndex(h => h.textContent === "Callers"));
    await page.click(`#units th:nth-child(${column})`);
    await page.click(`#units th:nth-child(${column})`);
    const cells = `#units tbody tr td:nth-child(${column})`;
    const firstCallers = await page.$eval(cells, cell => cell.textContent);
    const most = await page.$$eval(cells, all => Math.max(...all.map(c => Number(c.textContent))));
    if (Number(firstCallers) !== most)
      problems.push(`sorting by callers: first row has ${firstCallers}, the most is ${most}`);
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
