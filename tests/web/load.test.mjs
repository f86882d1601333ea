// How the player loads: the single page (build-web/codedemo.html) opened
// from the disk plays as the site does, byte for byte; and every way the
// player can fail to load or start says so on the page, with the reason.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_BUILD=build-web node --test tests/web/load.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { readPng } from "./png.mjs";
import { launchChromium, serveFolder } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const binary = resolve(root, process.env.CODEDEMO_BINARY ?? "build/codedemo");
const built = resolve(root, process.env.CODEDEMO_WEB_BUILD ?? "build-web");
const single = pathToFileURL(join(built, "codedemo.html")).href;
const siteOnDisk = pathToFileURL(join(built, "site/index.html")).href;
let server;
let browser;
const work = mkdtempSync(join(tmpdir(), "codedemo-load-"));

before(async () => {
  server = await serveFolder(join(built, "site"));
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

function native(args) {
  const frames = mkdtempSync(join(work, "frames-"));
  const run = spawnSync(binary, [...args, "--trace", "-", "--frames", frames], { maxBuffer: 64 << 20 });
  const names = readdirSync(frames).filter((n) => n.endsWith(".png")).sort();
  return {
    status: run.status,
    trace: run.stdout.toString(),
    last: readPng(readFileSync(join(frames, names.at(-1)))).rgb,
  };
}

const outcome = (page) =>
  page.evaluate(() => ({
    done: codedemo.done,
    status: codedemo.status,
    trace: codedemo.trace,
    line: document.getElementById("hint").textContent,
    refused: document.getElementById("hint").classList.contains("refused"),
  }));

const canvasRgb = async (page) =>
  Buffer.from(
    await page.evaluate(() => {
      const rgba = document.querySelector("canvas").getContext("2d").getImageData(0, 0, 320, 200).data;
      return Array.from(rgba.filter((_, i) => i % 4 !== 3));
    }),
  );

// Opens a page, lets `prepare` change what it gets, and waits for its end.
async function open(url, prepare = async () => {}) {
  const page = await browser.newPage();
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  await prepare(page);
  await page.goto(url);
  await page.waitForFunction(() => window.codedemo?.done, { timeout: 60000 });
  return { page, requests };
}

test("the single page opened from the disk plays headless as the site and the native program do, fetching nothing", { timeout: 120000 }, async () => {
  const expected = native(["--headless", "--seed", "7", "--keys", "2.5"]);
  const query = "?headless&seed=7&keys=2.5";
  const fromDisk = await open(`${single}${query}`);
  const fromSite = await open(`${server.origin}/${query}`);
  const disk = await outcome(fromDisk.page);
  const site = await outcome(fromSite.page);
  assert.equal(disk.status, 0, disk.line);
  assert.equal(disk.trace, expected.trace);
  assert.equal(disk.trace, site.trace);
  assert.ok((await canvasRgb(fromDisk.page)).equals(expected.last), "last picture");
  assert.deepEqual(fromDisk.requests, [`${single}${query}`]);
  await fromDisk.page.close();
  await fromSite.page.close();
});

test("the single page opened from the disk plays a real-time run to its end", { timeout: 120000 }, async () => {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
  const expired = new Promise((done) => cdp.once("Emulation.virtualTimeBudgetExpired", done));
  const loaded = page.goto(`${single}?seed=7`);
  await cdp.send("Emulation.setVirtualTimePolicy", { policy: "advance", budget: 70000 });
  await loaded;
  await expired;
  const s = await outcome(page);
  assert.ok(s.done && s.status === 0, s.line);
  const stages = s.trace
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line))
    .filter((e) => e.event === "stage")
    .map((e) => e.name);
  assert.deepEqual(stages, ["opening", "show", "finale", "swarm", "closing"]);
  assert.ok((await canvasRgb(page)).equals(native(["--headless", "--seed", "7"]).last), "last picture");
  await page.close();
});

// What the page is given instead of one of its files.
const answer = (name, reply) => async (page) => {
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (!request.url().split("?")[0].endsWith(`/${name}`)) return request.continue();
    if (reply === "blocked") return request.abort("blockedbyclient");
    return request.respond(reply);
  });
};
const noWebAssembly = (page) => page.evaluateOnNewDocument(() => delete window.WebAssembly);

test("every way the player fails to load or start shows the page's line with the reason", { timeout: 180000 }, async () => {
  const site = `${server.origin}/`;
  const cases = [
    ["player.wasm missing", site, answer("player.wasm", { status: 404, body: "" }), /player\.wasm/],
    ["player.wasm blocked", site, answer("player.wasm", "blocked"), /player\.wasm/],
    ["player.wasm damaged", site, answer("player.wasm", { status: 200, contentType: "application/wasm", body: "not wasm" }), /compile|magic|wasm/i],
    ["player.js missing", site, answer("player.js", { status: 404, body: "" }), /player\.js did not load/],
    ["player.js blocked", site, answer("player.js", "blocked"), /player\.js did not load/],
    ["the site opened from the disk", siteOnDisk, async () => {}, /player\.wasm.*(served|disk|file)|(served|disk|file).*player\.wasm/],
    ["no WebAssembly in the site", site, noWebAssembly, /WebAssembly/],
    ["no WebAssembly in the single page", single, noWebAssembly, /WebAssembly/],
  ];
  for (const [name, url, prepare, reason] of cases) {
    const { page } = await open(url, prepare);
    const s = await outcome(page);
    assert.ok(s.refused, `${name}: ${s.line}`);
    assert.match(s.line, /^codedemo: the player cannot run here \(.+\)$/, name);
    assert.match(s.line, reason, name);
    assert.equal(s.status, 1, name);
    // The line stays: no later handler writes over it.
    await new Promise((done) => setTimeout(done, 300));
    assert.equal((await outcome(page)).line, s.line, name);
    await page.close();
  }
});
