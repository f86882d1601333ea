// Times the browser player in Debian's chromium: whole headless runs inside
// the page (the run itself, from the player's start to its end, trace
// included) and how soon after navigation the first picture is on the
// canvas, each page loaded afresh from a local server. Prints one line per
// figure with its median.
//
//   node bench/web/page_bench.mjs SITE_DIR [REPETITIONS]
import { resolve } from "node:path";
import { launchChromium, serveFolder } from "../../tests/web/serve.mjs";

const site = resolve(process.argv[2] ?? "build-web/site");
const repetitions = Number(process.argv[3] ?? 5);
const server = await serveFolder(site);
const origin = server.origin;
const browser = await launchChromium();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Each load in a fresh browser context: nothing cached from the last one.
async function load(query, ready) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(ready, { timeout: 60000 });
  const figures = await page.evaluate(() => ({ ...window.codedemo, trace: undefined }));
  await context.close();
  return figures;
}

const runs = [];
const firsts = [];
for (let i = 0; i < repetitions; i++) {
  runs.push((await load("?headless&seed=7", () => window.codedemo?.done)).runMs);
  firsts.push(
    (await load("?seed=7", () => window.codedemo?.firstPictureMs !== undefined)).firstPictureMs,
  );
}
console.log(`page headless run: median ${median(runs).toFixed(1)} ms (${runs.map((v) => v.toFixed(1)).join(" ")})`);
console.log(`page first picture after navigation: median ${median(firsts).toFixed(0)} ms, worst ${Math.max(...firsts).toFixed(0)} ms`);
await browser.close();
server.close();
