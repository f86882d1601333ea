// Times the browser player in Debian's chromium: whole headless runs inside
// the page (the run itself, from the player's start to its end, trace
// included) and how soon after navigation the first picture is on the
// canvas, each page loaded afresh from a local server. Prints one line per
// figure with its median.
//
//   node bench/web/page_bench.mjs SITE_DIR [REPETITIONS]
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "tests/web/package.json"));
const puppeteer = require("puppeteer-core");

const site = resolve(process.argv[2] ?? "build-web/site");
const repetitions = Number(process.argv[3] ?? 5);
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  try {
    const file = join(site, path === "/" ? "index.html" : path);
    const body = readFileSync(file);
    response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

const chromium = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const args = ["--disable-gpu", "--mute-audio"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });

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
