// How long the search of a written site takes to show its first results
// after the first key, in headless Chromium: the box is given the focus
// (which loads the search data, as a click does) and one letter is typed
// at once, without waiting for the data; then, the data loaded, another
// search's first key. Medians of RUNS page loads.
//
//   node bench/search_latency.js PLAYWRIGHT_CORE_DIR CHROMIUM SITE_DIR [PAGE] [RUNS]
"use strict";

const path = require("path");
const { pathToFileURL } = require("url");

const [modules, chromiumPath, siteDir, pageName = "index.html", runs = "5"] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, "playwright-core"));

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function firstResults(page, key) {
  // Timed inside the page: from the key's event to the first result drawn.
  return page.evaluate(key => new Promise(resolve => {
    const box = document.getElementById("search");
    const list = document.getElementById("results");
    const started = performance.now();
    const observer = new MutationObserver(() => {
      if (list.children.length > 0) {
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - started));
      }
    });
    observer.observe(list, { childList: true });
    box.value = key;
    box.dispatchEvent(new Event("input"));
  }), key);
}

async function main() {
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                          args: ["--disable-gpu"] });
  const cold = [], warm = [];
  let rows = 0;
  for (let i = 0; i < Number(runs); ++i) {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.join(siteDir, pageName)).href, { waitUntil: "load" });
    await page.focus("#search");
    cold.push(await firstResults(page, "D"));
    await page.fill("#search", "");
    warm.push(await firstResults(page, "Z"));
    rows = await page.evaluate(() => MODHTML_SEARCH.rows.length);
    await page.close();
  }
  await browser.close();
  console.log(`${rows} names; first results after the first key: ` +
              `${median(cold).toFixed(0)} ms with the data loading on focus, ` +
              `${median(warm).toFixed(0)} ms with it loaded (medians of ${runs})`);
}

main().catch(error => { console.error(error); process.exit(1); });
