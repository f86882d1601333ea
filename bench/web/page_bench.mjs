// Times the browser player in Debian's chromium: whole headless runs inside
// the page (the run itself, from the player's start to its end, trace
// included), warm and the first after loading, and how soon after
// navigation the first picture is on the canvas, each page loaded afresh
// from a local server. Prints one line per figure with its median; the warm
// runs also with their least, the figure compared with the native run's
// least (the machine's other work only ever adds time).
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

// The first run after a load is cold: the browser compiles the player's
// hottest code better only once it has run a while. The native benchmark's
// runs are warm, so the page's are also timed again in the same page (its
// entry called anew; the trace must come out the same).
async function headlessRuns() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${origin}/?headless&seed=7`);
  await page.waitForFunction(() => window.codedemo?.done, { timeout: 60000 });
  const first = await page.evaluate(() => ({ ms: codedemo.runMs, trace: codedemo.trace }));
  const again = [];
  for (let i = 0; i < repetitions; i++) {
    const run = await page.evaluate(() => {
      codedemo.trace = "";
      codedemo.done = false;
      Module._main(0, 0);
      return { done: codedemo.done, ms: codedemo.runMs, trace: codedemo.trace };
    });
    if (!run.done || run.trace !== first.trace) throw new Error("a run again differs from the first");
    again.push(run.ms);
  }
  await context.close();
  return { cold: first.ms, warm: median(again), least: Math.min(...again) };
}

const colds = [];
const warms = [];
const leasts = [];
const firsts = [];
for (let i = 0; i < repetitions; i++) {
  const runs = await headlessRuns();
  colds.push(runs.cold);
  warms.push(runs.warm);
  leasts.push(runs.least);
  firsts.push(
    (await load("?seed=7", () => window.codedemo?.firstPictureMs !== undefined)).firstPictureMs,
  );
}
const list = (values) => values.map((v) => v.toFixed(1)).join(" ");
console.log(
  `page headless run: least ${Math.min(...leasts).toFixed(1)} ms, median ${median(warms).toFixed(1)} ms (${list(warms)})`,
);
console.log(`page headless run, first after loading: median ${median(colds).toFixed(1)} ms (${list(colds)})`);
console.log(
  `page first picture after navigation: median ${median(firsts).toFixed(0)} ms, worst ${Math.max(...firsts).toFixed(0)} ms`,
);
await browser.close();
server.close();
