// How the player loads: the single page (build-web/codedemo.html) opened
// from the disk plays as the site does, byte for byte; every way the player
// can fail to load or start says so on the page, with the reason; the page
// packer and what a shared link shows.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_BUILD=build-web node --test tests/web/load.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { inflateRawSync } from "node:zlib";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
  // The poster is inside the page (a data: address), not fetched.
  assert.deepEqual(fromDisk.requests.filter((r) => !r.startsWith("data:")), [`${single}${query}`]);
  await fromDisk.page.close();
  await fromSite.page.close();
});

test("the single page opened from the disk plays a real-time run to its end", { timeout: 120000 }, async () => {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
  const advance = async (budget) => {
    const expired = new Promise((done) => cdp.once("Emulation.virtualTimeBudgetExpired", done));
    await cdp.send("Emulation.setVirtualTimePolicy", { policy: "advance", budget });
    await expired;
  };
  const loaded = page.goto(`${single}?seed=7`);
  // The player inflates itself off the page's clock, which virtual time
  // does not wait for: the clock goes on in small steps until its run
  // begins.
  for (let i = 0; i < 1000 && !(await page.evaluate(() => window.codedemo?.runs > 0).catch(() => false)); i++)
    await advance(5);
  await advance(70000);
  await loaded;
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

// What the page is given instead of one of its files (past the service
// worker, which would answer from the site it keeps).
const answer = (name, reply) => async (page) => {
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (!request.url().split("?")[0].endsWith(`/${name}`)) return request.continue();
    if (reply === "blocked") return request.abort("blockedbyclient");
    return request.respond(reply);
  });
};
// The page with one more script of its own, which the server does not have.
const withScript = (name) => async (page) => {
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on("request", async (request) => {
    const path = new URL(request.url()).pathname;
    if (path.endsWith(`/${name}`)) return request.respond({ status: 404, body: "" });
    if (path !== "/") return request.continue();
    const html = readFileSync(join(built, "site/index.html"), "utf8");
    return request.respond({ status: 200, contentType: "text/html",
      body: html.replace('<script src="player.js"', `<script src="${name}"></script>\n$&`) });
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
    ["another script of the page missing", site, withScript("more.js"), /more\.js did not load/],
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
    // The line and the status stay: nothing the player still does writes over them.
    await new Promise((done) => setTimeout(done, 300));
    const later = await outcome(page);
    assert.deepEqual([later.line, later.status], [s.line, 1], name);
    await page.close();
  }
});

// The packer, on a small site of its own.
const pack = (...args) =>
  spawnSync("python3", [join(root, "src/frontends/browser/pack_site.py"), ...args], { encoding: "utf8" });

test("the single page inlines every script, stylesheet and icon of the site, in the order they run, and leaves out the manifest", () => {
  const site = mkdtempSync(join(work, "site-"));
  const files = {
    "index.html": `<!doctype html><html><head><link rel="stylesheet" href="look.css">
<link rel="icon" href="icon.png" sizes="192x192">
<link rel="manifest" href="manifest.webmanifest">
<script src="later.js" defer></script></head><body><p>page</p>
<script>window.order = ["inline"];</script>
<script src="now.js"></script>
<script src="player.js" async onerror="missing()"></script>
</body></html>`,
    "look.css": "p { color: red; }",
    "later.js": "order.push('later');",
    "now.js": "order.push('now');",
    "player.js": "order.push('player');",
    "player.wasm": "\0asm\x01\0\0\0".repeat(100),
    "icon.png": "PNG",
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(site, name), text);
  const out = join(site, "one.html");
  const run = pack("single", site, out);
  assert.equal(run.status, 0, run.stderr);
  const page = readFileSync(out, "utf8");
  assert.doesNotMatch(page, /\ssrc=|\shref="(?!data:)|manifest/);
  assert.match(page, /<style>\np \{ color: red; \}\n<\/style>/);
  assert.match(page, /<link rel="icon" href="data:image\/png;base64,UE5H" sizes="192x192">/);
  // The deferred script, then the async one, after the rest; the wasm right before the player.
  const order = ["inline", "'now'", "'later'", "Module.playerDeflated = ", "'player'", "</body>"];
  const at = order.map((text) => page.indexOf(text));
  assert.deepEqual([...at].sort((a, b) => a - b), at, page);
  assert.ok(at[0] >= 0, page);
  // Raw deflate, smaller than the player.
  const packed = Buffer.from(page.match(/Module\.playerDeflated = "([^"]*)"/)[1], "base64");
  assert.ok(packed.length < files["player.wasm"].length / 4, `${packed.length} bytes`);
  assert.equal(inflateRawSync(packed).toString(), files["player.wasm"]);

  const refusals = [
    ["a file the site lacks", (html) => html.replace("now.js", "gone.js"), /gone\.js.*does not have/],
    ["a script from elsewhere", (html) => html.replace("now.js", "https://example.org/x.js"), /from elsewhere/],
    ["no player", (html) => html.replace(/<script src="player.js"[^>]*><\/script>/, ""), /player\.js once/],
  ];
  for (const [name, change, message] of refusals) {
    writeFileSync(join(site, "index.html"), change(files["index.html"]));
    const refused = pack("single", site, out);
    assert.notEqual(refused.status, 0, name);
    assert.match(refused.stderr, message, name);
  }
  writeFileSync(join(site, "index.html"), files["index.html"]);
  writeFileSync(join(site, "now.js"), "document.write('</SCRIPT>');");
  assert.match(pack("single", site, out).stderr, /now\.js holds '<\/script'/);
});

test("a shared link shows the demo's name, a description, the large card and the preview picture; its own address and absolute pictures with a base address", () => {
  const head = readFileSync(join(built, "site/index.html"), "utf8");
  assert.match(head, /<title>codedemo · [^<]+<\/title>/);
  assert.match(head, /<meta name="description" content="[^"]{50,}">/);
  // The large card first (sites take the first), the 4:3 preview beside it.
  assert.deepEqual([...head.matchAll(/<meta property="og:image" content="([^"]*)">/g)].map((m) => m[1]), ["card.png", "preview.png"]);
  assert.match(head, /<meta name="twitter:image" content="card.png">/);
  assert.match(head, /<meta name="twitter:card" content="summary_large_image">/);
  // Built without a base address, the page names no address of its own.
  assert.doesNotMatch(head, /og:url|rel="canonical"/);
  const sizes = { "preview.png": [1280, 960], "card.png": [1200, 630] };
  for (const [name, size] of Object.entries(sizes)) {
    const picture = readPng(readFileSync(join(built, "site", name)));
    assert.deepEqual([picture.width, picture.height], size, name);
    // The show: the logo's white lines over the curtain, not a black or blank picture.
    const colours = new Set();
    for (let i = 0; i < picture.rgb.length; i += 3) colours.add(picture.rgb.readUIntBE(i, 3));
    assert.ok(colours.has(0xffffff) && colours.size >= 8, `${name}: ${colours.size} colours`);
  }
  // The card's edges are its ground: the curtain's own colour, one colour.
  const card = readPng(readFileSync(join(built, "site/card.png")));
  const edge = new Set([0, 1199, 630 * 1200 - 1, 629 * 1200].map((p) => card.rgb.readUIntBE(3 * p, 3)));
  assert.equal(edge.size, 1);
  // The single file: no picture it cannot show.
  const alone = readFileSync(join(built, "codedemo.html"), "utf8");
  assert.doesNotMatch(alone, /og:image|twitter:image/);
  assert.match(alone, /<meta name="twitter:card" content="summary">/);

  const copy = mkdtempSync(join(work, "copy-"));
  const source = join(copy, "source");
  mkdirSync(source);
  writeFileSync(join(source, "index.html"), readFileSync(join(root, "src/frontends/browser/site/index.html"), "utf8").replace(/<img id="poster"[^>]*>/, ""));
  writeFileSync(join(source, "sw.js"), 'const build = "source";\nconst files = ["./"];\n');
  writeFileSync(join(source, "ui.css"), "#bar { color: #fff; }");
  const base = "https://example.org/demo/";
  const run = pack("site", source, join(copy, "site"), base);
  assert.equal(run.status, 0, run.stderr);
  const absolute = readFileSync(join(copy, "site/index.html"), "utf8");
  assert.match(absolute, new RegExp(`<meta property="og:url" content="${base}">`));
  assert.match(absolute, new RegExp(`<link rel="canonical" href="${base}">`));
  for (const tag of ['property="og:image"', 'name="twitter:image"'])
    assert.match(absolute, new RegExp(`<meta ${tag} content="${base}card.png">`), tag);
  assert.match(absolute, new RegExp(`<meta property="og:image" content="${base}preview.png">`));
  // ... which the single file keeps.
  writeFileSync(join(copy, "site/player.js"), "");
  writeFileSync(join(copy, "site/player.wasm"), "");
  for (const name of ["ui.js", "making_of.js", "icon-192.png", "icon-512.png"]) writeFileSync(join(copy, "site", name), "");
  const one = pack("single", join(copy, "site"), join(copy, "one.html"));
  assert.equal(one.status, 0, one.stderr);
  const kept = readFileSync(join(copy, "one.html"), "utf8");
  assert.match(kept, new RegExp(`<meta name="twitter:image" content="${base}card.png">`));
  assert.match(kept, /<meta name="twitter:card" content="summary_large_image">/);
});

test("in a 480x360 frame of another site the hint fits above the bar, and full screen is offered only where the frame allows it", { timeout: 60000 }, async () => {
  const host = mkdtempSync(join(work, "host-"));
  writeFileSync(
    join(host, "index.html"),
    `<!doctype html><title>host</title><body style="margin:0">
<iframe id="plain" src="${server.origin}/?seed=7" width="480" height="360"></iframe>
<iframe id="allowed" src="${server.origin}/?seed=8" width="480" height="360" allow="fullscreen"></iframe>`,
  );
  const other = await serveFolder(host);
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 400 });
  await page.goto(`${other.origin}/`);
  // The frame without allow="fullscreen" first (seed 7), then the one with it.
  const frames = () =>
    page
      .frames()
      .filter((f) => f.url().startsWith(server.origin))
      .sort((a, b) => a.url().localeCompare(b.url()));
  await page.waitForFunction(() => document.querySelectorAll("iframe").length === 2);
  for (const frame of frames()) await frame.waitForFunction(() => window.codedemo?.firstPictureMs !== undefined, { timeout: 30000 });
  const looks = await Promise.all(
    frames().map((frame) =>
      frame.evaluate(() => {
        const box = (id) => document.getElementById(id)?.getBoundingClientRect();
        const shown = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
        return { full: shown("full"), hint: box("hint").toJSON(), bar: shown("bar") ? box("bar").toJSON() : null,
          text: document.getElementById("hint").textContent, lineHeight: parseFloat(getComputedStyle(document.getElementById("hint")).lineHeight) };
      }),
    ),
  );
  const [plain, allowed] = looks;
  assert.equal(plain.full, false, "no full screen where the frame does not allow it");
  assert.doesNotMatch(plain.text, /full screen/);
  assert.equal(allowed.full, true);
  for (const look of looks) {
    assert.ok(look.hint.top >= 0 && look.hint.bottom <= (look.bar?.top ?? 360), JSON.stringify(look));
    assert.ok(look.hint.height < 3 * look.lineHeight, `two lines at most: ${JSON.stringify(look.hint)}`);
  }
  await page.close();
  other.close();
});
