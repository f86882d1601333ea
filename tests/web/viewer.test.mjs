// The page as every viewer drives it, in Debian's chromium and in
// firefox-esr (through WebDriver BiDi), in real time: the keys of the
// picture and of the controls, the moment of the address read by the
// program's own rule, the platform's media controls, and the site kept for
// offline play.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/viewer.test.mjs
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, launchFirefox, serveFolder } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const binary = resolve(root, process.env.CODEDEMO_BINARY ?? "build/codedemo");
const site = resolve(root, process.env.CODEDEMO_WEB_SITE ?? "build-web/site");
const work = mkdtempSync(join(tmpdir(), "codedemo-viewer-"));
const browsers = { chromium: null, firefox: null };
let server;

before(async () => {
  server = await serveFolder(site);
  browsers.chromium = await launchChromium();
  browsers.firefox = await launchFirefox();
});
after(async () => {
  for (const b of Object.values(browsers)) await b?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

const wait = (ms) => new Promise((done) => setTimeout(done, ms));
const look = (page) =>
  page.evaluate(() => ({
    runs: codedemo.runs,
    done: codedemo.done,
    status: codedemo.status,
    startAt: codedemo.run.startAt,
    held: codedemo.run.clock.held,
    now: codedemo.now(),
    keys: codedemo.trace.split("\n").filter((l) => l.includes('"event":"key"')).length,
    focus: document.activeElement?.id || document.activeElement?.tagName,
    hint: document.getElementById("hint").textContent,
    hash: location.hash,
    marks: codedemo.timeline?.marks ?? [],
    end: codedemo.timeline?.end ?? 0,
  }));
async function until(page, predicate, what, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const seen = await look(page);
    if (predicate(seen)) return seen;
    if (Date.now() > deadline) assert.fail(`${what}: ${JSON.stringify({ ...seen, marks: undefined })}`);
    await wait(50);
  }
}
async function open(browser, address, prepare) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await page.goto(`${server.origin}/${address}`);
  return page;
}
const playing = (page) => until(page, (s) => s.runs >= 1 && !s.held && s.now > 0.2, "plays");

for (const name of Object.keys(browsers)) {
  const skip = () => (browsers[name] ? false : `${name} is not installed`);

  test(`${name}: Tab takes the keys to the controls, which drive the player and never the demo; Escape gives them back to the picture`, { timeout: 120000 }, async (t) => {
    if (skip()) return t.skip(skip());
    const page = await open(browsers[name], "?seed=7");
    await playing(page);
    await page.keyboard.press("Tab");
    let s = await look(page);
    assert.equal(s.focus, "play", "Tab comes to the bar first");
    assert.equal(await page.evaluate(() => document.body.classList.contains("idle")), false, "the bar shows");
    // Focus is seen.
    assert.notEqual(await page.$eval("#play", (e) => getComputedStyle(e).outlineStyle), "none");
    await page.keyboard.press(" ");
    s = await until(page, (x) => x.held, "Space on the play button pauses");
    const pausedAt = s.now;
    // Tab on to the step back button: Enter goes one picture back.
    await page.keyboard.press("Tab");
    assert.equal((await look(page)).focus, "back");
    await page.keyboard.press("Enter");
    s = await until(page, (x) => x.runs === 2 && x.held, "a step back");
    assert.ok(s.now < pausedAt && s.now > pausedAt - 0.2, `${s.now} after ${pausedAt}`);
    // The track: the arrows step while paused, Home and End go to the ends.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal((await look(page)).focus, "track");
    await page.keyboard.press("ArrowRight");
    s = await until(page, (x) => x.runs === 3, "a step on with the arrow");
    assert.ok(Math.abs(s.now - pausedAt) < 0.05, `${s.now} near ${pausedAt}`);
    // Letters and the rest go nowhere while a control has the keys.
    for (const key of ["KeyA", "Digit1", "Backspace"]) await page.keyboard.press(key);
    await page.keyboard.press("Home");
    s = await until(page, (x) => x.runs === 4 && x.startAt === 0, "Home");
    await page.keyboard.press(" ");
    await until(page, (x) => !x.held, "Space on the track plays");
    await page.keyboard.press("End");
    s = await until(page, (x) => x.done, "End goes to the end");
    assert.equal(s.keys, 0, "no key reached the demo");
    await page.keyboard.press("Home");
    s = await until(page, (x) => x.runs === 6 && !x.done, "Home after the end plays from the start");
    assert.doesNotMatch(s.hint, /ended/, "the end's line goes with the end");
    // Copy link from the keyboard (the time between is no control).
    await page.keyboard.press("Tab");
    assert.equal((await look(page)).focus, "link");
    await page.keyboard.press("Enter");
    const shared = await page.waitForFunction(() => codedemo.shared, { timeout: 5000 }).then((h) => h.jsonValue());
    assert.match(shared.text, /\?seed=7#t=\d+\.\d\d$/);
    if (!(await page.$eval("#share", (e) => e.hidden))) {
      assert.equal((await look(page)).focus, "share-text", "the link selected to copy");
      await page.keyboard.press("Escape");
      assert.equal((await look(page)).focus, "link", "Escape closes the copy field first");
    }
    // On to Embed, how it's drawn and its speeds, and full screen last.
    await page.keyboard.press("Tab");
    assert.equal((await look(page)).focus, "embed");
    const passed = [];
    for (let i = 0; i < 8 && (await look(page)).focus !== "full"; i++) {
      await page.keyboard.press("Tab");
      passed.push((await look(page)).focus);
    }
    assert.equal((await look(page)).focus, "full", `Tab went through ${passed.join(", ")}`);
    assert.equal(passed[0], "how", "how it's drawn follows Embed");
    await page.keyboard.press("Escape");
    assert.equal((await look(page)).focus, "screen", "Escape: the picture has the keys");
    assert.equal((await look(page)).keys, 0);
    // Back on the picture a key is the demo's again: the show ends.
    await page.keyboard.press("KeyA");
    s = await until(page, (x) => x.keys === 1, "a key for the demo");
    await page.close();
  });

  test(`${name}: #t= is read by the rule of --start-at, refusals in its words with status 2; a bad moment during play is refused and the run goes on; a replay drops the moment`, { timeout: 180000 }, async (t) => {
    if (skip()) return t.skip(skip());
    const programLine = (args) => spawnSync(binary, args).stderr.toString().trim();
    const cases = [
      ["#t=%", ["--start-at", "%"]],
      ["#t=%E0%A4%A", ["--start-at", Buffer.from([0xe0, 0xa4, 0x25, 0x41]).toString("latin1")]],
      ["#t=0x10", ["--start-at", "0x10"]],
      ["#t=%2031", ["--start-at", " 31"]],
      ["#t=-1", ["--start-at", "-1"]],
      ["#t=", ["--start-at="]],
      ["#t=99", ["--headless", "--seed", "7", "--start-at", "99"]],
      ["?headless#t=1e400", ["--headless", "--start-at", "1e400"]],
    ];
    for (const [address, args] of cases) {
      // The command line takes its bytes as they are; Node passes a string
      // as UTF-8, so the case with raw bytes is run through the shell.
      const line = address.includes("%E0")
        ? spawnSync("sh", ["-c", `"$0" --start-at "$(printf '\\340\\244%%A')"`, binary]).stderr.toString().trim()
        : programLine(args);
      const page = await open(browsers[name], address.startsWith("?") ? address : `?seed=7${address}`);
      const s = await until(page, (x) => x.done, address);
      assert.equal(s.status, 2, address);
      assert.equal(s.hint, line, address);
      assert.equal(s.runs, 0, `${address}: nothing ran`);
      await page.close();
    }
    // ?headless#t=T is --headless --start-at T, trace for trace.
    const expected = spawnSync(binary, ["--headless", "--seed", "7", "--start-at", "30.5", "--trace", "-"]).stdout.toString();
    const headless = await open(browsers[name], "?headless&seed=7#t=30.5");
    await until(headless, (x) => x.done, "headless from a moment");
    assert.equal(await headless.evaluate(() => codedemo.trace), expected);
    await headless.close();

    const page = await open(browsers[name], "?seed=7#t=5");
    let s = await until(page, (x) => x.runs === 1 && x.now > 5, "plays from the moment");
    await page.evaluate(() => (location.hash = "t=abc"));
    s = await until(page, (x) => x.hint.includes("'abc'"), "refused visibly");
    assert.equal(s.hint, programLine(["--start-at", "abc"]));
    await wait(300);
    s = await look(page);
    assert.deepEqual([s.runs, s.done, s.held], [1, false, false], "the run goes on");
    await page.evaluate(() => (location.hash = "t=43.5"));
    s = await until(page, (x) => x.runs === 2 && x.done, "a good moment seeks, and the run ends");
    await page.keyboard.press("KeyA");
    s = await until(page, (x) => x.runs === 3 && !x.done, "plays again");
    assert.equal(s.hash, "", "no stale moment");
    assert.match(await page.evaluate(() => location.search), /^\?seed=7$/);
    await page.close();
  });

  test(`${name}: the media session has the demo's name and icon, and its play, pause, seek and stage actions drive the player`, { timeout: 120000 }, async (t) => {
    if (skip()) return t.skip(skip());
    // The handlers the page gives the platform, kept to be called here as
    // the platform would.
    const page = await open(browsers[name], "?seed=7", () => {
      window.mediaHandlers = {};
      const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
      navigator.mediaSession.setActionHandler = (action, handler) => {
        window.mediaHandlers[action] = handler;
        set(action, handler);
      };
    });
    const s0 = await playing(page);
    const session = () =>
      page.evaluate(() => ({
        title: navigator.mediaSession.metadata?.title,
        artwork: navigator.mediaSession.metadata?.artwork.length,
        state: navigator.mediaSession.playbackState,
        actions: Object.keys(window.mediaHandlers).sort(),
      }));
    const act = (action, details = {}) => page.evaluate((a, d) => window.mediaHandlers[a]({ action: a, ...d }), action, details);
    let m = await session();
    assert.equal(m.title, "codedemo");
    assert.ok(m.artwork >= 1);
    assert.equal(m.state, "playing");
    for (const a of ["play", "pause", "seekto", "previoustrack", "nexttrack"]) assert.ok(m.actions.includes(a), a);
    await act("pause");
    await until(page, (x) => x.held, "pause");
    assert.equal((await session()).state, "paused");
    await act("play");
    await until(page, (x) => !x.held, "play");
    assert.equal((await session()).state, "playing");
    await act("seekto", { seekTime: 20 });
    let s = await until(page, (x) => x.runs === 2, "seek to 20 s");
    assert.equal(s.startAt, 20);
    const stageStart = (kind) => s0.marks.find((x) => x.kind === kind).t;
    await act("nexttrack");
    s = await until(page, (x) => x.runs === 3, "the next stage");
    assert.equal(s.startAt, stageStart("finale"));
    await act("nexttrack");
    s = await until(page, (x) => x.runs === 4, "the next stage again");
    assert.equal(s.startAt, stageStart("swarm"));
    await wait(1500);
    await act("previoustrack"); // over a second in: the stage's own start
    s = await until(page, (x) => x.runs === 5, "back to the stage's start");
    assert.equal(s.startAt, stageStart("swarm"));
    await act("previoustrack"); // at its start: the stage before
    s = await until(page, (x) => x.runs === 6, "the stage before");
    assert.equal(s.startAt, stageStart("finale"));
    await page.close();
  });

  test(`${name}: once opened the site plays again with no network, and a new build replaces the kept one`, { timeout: 120000 }, async (t) => {
    if (skip()) return t.skip(skip());
    const copy = mkdtempSync(join(work, `site-${name}-`));
    cpSync(site, copy, { recursive: true });
    const own = await serveFolder(copy);
    const context = await browsers[name].createBrowserContext();
    t.after(async () => {
      own.close();
      await context.close().catch(() => {});
    });
    const page = await context.newPage();
    await page.goto(`${own.origin}/?seed=7`);
    await page.waitForFunction(async () => (await caches.keys()).length === 1 && (await navigator.serviceWorker.getRegistration())?.active?.state === "activated", { timeout: 20000, polling: 100 });
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
    // Chromium says whether it would install the page.
    if (name === "chromium") {
      const cdp = await page.createCDPSession();
      // (A context of its own is a private window, where nothing installs.)
      const errors = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors;
      assert.deepEqual(errors.filter((e) => e.errorId !== "in-incognito"), []);
    }
    assert.equal(manifest.display, "fullscreen");
    assert.ok(manifest.icons.some((i) => i.sizes === "512x512"));
    const kept = await page.evaluate(() => caches.keys());
    // A new build: another digest in the worker, as pack_site.py writes it.
    const worker = join(copy, "sw.js");
    writeFileSync(worker, readFileSync(worker, "utf8").replace(/^const build = "[^"]*";$/m, 'const build = "another";'));
    await page.reload();
    await page.waitForFunction(async () => (await caches.keys()).includes("codedemo-another") && (await caches.keys()).length === 1, { timeout: 20000, polling: 100 });
    assert.notDeepEqual(kept, ["codedemo-another"]);
    // No network at all: the server is gone.
    own.close();
    await page.goto(`${own.origin}/?seed=8#t=3`);
    await page.waitForFunction(() => window.codedemo?.firstPictureMs !== undefined && codedemo.runs >= 1, { timeout: 30000 });
    const s = await look(page);
    assert.equal(s.startAt, 3);
  });
}
