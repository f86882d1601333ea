// What the page costs the browser's main thread while the demo plays and
// while it is paused with the bar faded: the seconds of task time (Chrome's
// own TaskDuration) per 10 s of real time, for each site given, side by
// side, the median of REPETITIONS, in Debian's chromium.
//
//   node bench/web/main_thread.mjs SITE_DIR [SITE_DIR...] [--repetitions N]
import { resolve } from "node:path";
import { launchChromium, serveFolder } from "../../tests/web/serve.mjs";

const args = process.argv.slice(2);
const at = args.indexOf("--repetitions");
const repetitions = at >= 0 ? Number(args.splice(at, 2)[1]) : 3;
const sites = (args.length > 0 ? args : ["build-web/site"]).map((s) => resolve(s));
const browser = await launchChromium();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const wait = (ms) => new Promise((done) => setTimeout(done, ms));

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value;
}

// Ten seconds of each state, the mouse at rest (the bar faded).
async function measure(site) {
  const server = await serveFolder(site);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const cdp = await page.createCDPSession();
  await cdp.send("Performance.enable");
  await page.goto(`${server.origin}/?seed=7`);
  await page.waitForFunction(() => window.codedemo?.firstPictureMs !== undefined, { timeout: 60000 });
  await wait(4000);
  const playing0 = await taskSeconds(cdp);
  await wait(10000);
  const playing = (await taskSeconds(cdp)) - playing0;
  await page.keyboard.press("Pause");
  await wait(4000);
  const paused0 = await taskSeconds(cdp);
  await wait(10000);
  const paused = (await taskSeconds(cdp)) - paused0;
  await page.close();
  server.close();
  return { playing, paused };
}

const results = sites.map(() => ({ playing: [], paused: [] }));
for (let i = 0; i < repetitions; i++)
  for (const [n, site] of sites.entries()) {
    const r = await measure(site);
    results[n].playing.push(r.playing);
    results[n].paused.push(r.paused);
  }
for (const [n, site] of sites.entries()) {
  const r = results[n];
  const list = (values) => values.map((v) => v.toFixed(3)).join(" ");
  console.log(`${site}: main thread per 10 s, playing ${median(r.playing).toFixed(3)} s (${list(r.playing)}), ` +
    `paused ${median(r.paused).toFixed(3)} s (${list(r.paused)})`);
}
await browser.close();
