// The browser player in Debian's chromium, against the native program:
// headless traces byte for byte, a real-time run under the browser's virtual
// time, keys, clicks, Pause, refusals and the letterbox.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/player.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { readPng } from "./png.mjs";
import { launchChromium, serveFolder } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const binary = resolve(root, process.env.CODEDEMO_BINARY ?? "build/codedemo");
const site = resolve(root, process.env.CODEDEMO_WEB_SITE ?? "build-web/site");
let server;
let origin;
let browser;
const work = mkdtempSync(join(tmpdir(), "codedemo-web-"));

before(async () => {
  server = await serveFolder(site);
  origin = server.origin;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The native program: its trace on standard output and its last picture.
function native(args) {
  const frames = mkdtempSync(join(work, "frames-"));
  const run = spawnSync(binary, [...args, "--trace", "-", "--frames", frames], {
    maxBuffer: 64 << 20,
  });
  const names = readdirSync(frames).filter((n) => n.endsWith(".png")).sort();
  const last = readPng(readFileSync(join(frames, names.at(-1))));
  return { status: run.status, trace: run.stdout.toString(), stderr: run.stderr.toString(), last };
}

// A page under the browser's virtual time: the clock moves only as far as
// it is let, and without waiting for the real one.
async function openVirtual(query, viewport = { width: 640, height: 480 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
  const advance = async (ms) => {
    const expired = new Promise((done) => cdp.once("Emulation.virtualTimeBudgetExpired", done));
    await cdp.send("Emulation.setVirtualTimePolicy", {
      policy: "pauseIfNetworkFetchesPending",
      budget: ms,
    });
    await expired;
  };
  const loaded = page.goto(`${origin}/${query}`);
  await advance(50);
  await loaded;
  return { page, advance, requests };
}

const state = (page) =>
  page.evaluate(() => ({
    done: codedemo.done,
    status: codedemo.status,
    trace: codedemo.trace,
  }));

const canvasRgb = (page) =>
  page
    .evaluate(() => {
      const canvas = document.querySelector("canvas");
      const rgba = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
      return Array.from(rgba.filter((_, i) => i % 4 !== 3));
    })
    .then((values) => Buffer.from(values));

const events = (trace) =>
  trace
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
const stages = (trace) =>
  events(trace)
    .filter((e) => e.event === "stage")
    .map((e) => e.name);
const lastT = (trace) => events(trace).at(-1)?.t ?? 0;

async function runUntilDone(session, budget = 70000) {
  await session.advance(budget);
  const s = await state(session.page);
  assert.ok(s.done, "the run came to its end");
  return s;
}

test("headless runs write the native trace byte for byte and end on its last picture", { timeout: 120000 }, async () => {
  const cases = [
    ["?headless&seed=7", ["--headless", "--seed", "7"]],
    [
      "?headless&seed=3&keys=1.5,20.25,33&work-cost=5&start-time=86390",
      ["--headless", "--seed", "3", "--keys", "1.5,20.25,33", "--work-cost", "5", "--start-time", "86390"],
    ],
    ["?headless&keys=0.0001", ["--headless", "--keys", "0.0001"]], // ends in the opening
  ];
  for (const [query, args] of cases) {
    const expected = native(args);
    const page = await browser.newPage();
    await page.goto(`${origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 60000 });
    const s = await state(page);
    assert.equal(s.status, expected.status, query);
    assert.equal(s.trace, expected.trace, query);
    assert.ok((await canvasRgb(page)).equals(expected.last.rgb), `${query}: last picture`);
    await page.close();
  }
});

test("a real-time run plays to the end with the native stages and last picture, all from its own origin", { timeout: 120000 }, async () => {
  const expected = native(["--headless", "--seed", "7"]);
  const session = await openVirtual("?seed=7");
  const s = await runUntilDone(session);
  assert.equal(s.status, 0);
  assert.deepEqual(stages(s.trace), stages(expected.trace));
  assert.deepEqual(stages(s.trace), ["opening", "show", "finale", "swarm", "closing"]);
  assert.ok((await canvasRgb(session.page)).equals(expected.last.rgb), "last picture");
  // The trace is the program's: pictures numbered on, time never back.
  const all = events(s.trace);
  const pictures = all.filter((e) => e.event === "picture").map((e) => e.n);
  assert.deepEqual(pictures, pictures.map((_, i) => i + 1));
  assert.ok(all.every((e, i) => i === 0 || e.t >= all[i - 1].t));
  assert.ok(pictures.length > 500, `${pictures.length} pictures`);
  // Under virtual time a timer fires exactly when due: a wait that ends
  // late by whole milliseconds has asked for the wrong sleep.
  const late = all.filter((e) => e.event === "wait").map((e) => e.late_ms).sort((a, b) => a - b);
  assert.ok(late[Math.floor(late.length / 2)] < 1.5, `median lateness ${late[Math.floor(late.length / 2)]} ms`);
  assert.ok(session.requests.every((url) => url.startsWith(origin)), session.requests.join(" "));
  await session.page.close();
});

// Plays into the show (past the second caption's hold, which no key
// shortens), lets the viewer act, and plays two seconds more.
async function actDuringShow(act) {
  const session = await openVirtual("?seed=7");
  await session.advance(7000);
  const before = await state(session.page);
  assert.deepEqual(stages(before.trace), ["opening", "show"]);
  const actedAt = lastT(before.trace);
  await act(session.page);
  await session.advance(2000);
  const after = await state(session.page);
  await session.page.close();
  return { actedAt, trace: after.trace };
}

test("a key or a click during the show starts the finale at once", { timeout: 120000 }, async () => {
  const acts = {
    key: (page) => page.keyboard.press("KeyA"),
    click: (page) => page.mouse.click(320, 240),
    touch: (page) => page.touchscreen.tap(100, 100),
  };
  for (const [name, act] of Object.entries(acts)) {
    const { actedAt, trace } = await actDuringShow(act);
    const all = events(trace);
    const key = all.find((e) => e.event === "key");
    const finale = all.find((e) => e.event === "stage" && e.name === "finale");
    assert.ok(key && finale, `${name}: ${stages(trace)}`);
    // The frame's poll takes it: within one clock tick (and, for a click,
    // the double-click interval it waits out).
    const slack = name === "key" ? 0.12 : 0.45;
    assert.ok(finale.t - actedAt < slack, `${name}: finale at ${finale.t}, act at ${actedAt}`);
    assert.equal(all.filter((e) => e.event === "key").length, 1, name);
  }
});

test("a modifier key alone, or a double click (full screen), skips nothing", { timeout: 120000 }, async () => {
  const acts = ["Shift", "Alt", "Control", "Meta", "CapsLock"].map((key) => [
    key,
    (page) => page.keyboard.press(key),
  ]);
  acts.push(["double click", (page) => page.mouse.click(320, 240, { count: 2 })]);
  for (const [name, act] of acts) {
    const { trace } = await actDuringShow(act);
    assert.deepEqual(stages(trace), ["opening", "show"], name);
    assert.ok(!events(trace).some((e) => e.event === "key"), name);
  }
});

test("Pause freezes the picture and the clock until the next key, which is not passed on", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7");
  await session.advance(6000);
  await session.page.keyboard.press("Pause");
  const paused = await state(session.page);
  await session.advance(10000);
  const still = await state(session.page);
  // At most the frame under way finishes.
  assert.ok(events(still.trace).length - events(paused.trace).length <= 3);
  await session.page.keyboard.press("KeyQ");
  const s = await runUntilDone(session);
  const all = events(s.trace);
  assert.ok(!all.some((e) => e.event === "key"));
  // The show still runs its full 27 seconds of its own clock.
  const show = all.find((e) => e.event === "stage" && e.name === "show").t;
  const finale = all.find((e) => e.event === "stage" && e.name === "finale").t;
  assert.ok(finale - show > 26, `show ${show} to finale ${finale}`);
  await session.page.close();
});

test("a bad parameter shows the program's own one-line refusal and nothing runs", { timeout: 120000 }, async () => {
  const cases = [
    ["?seed=abc", ["--seed", "abc"]],
    ["?headless&keys=3,1", ["--headless", "--keys", "3,1"]],
    ["?keys=1", ["--keys", "1"]],
    ["?headless&start-time=-5", ["--headless", "--start-time", "-5"]],
  ];
  for (const [query, args] of cases) {
    const run = spawnSync(binary, args);
    assert.equal(run.status, 2);
    const line = run.stderr.toString().trim();
    const page = await browser.newPage();
    await page.goto(`${origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 30000 });
    const s = await state(page);
    assert.equal(s.status, 2, query);
    assert.equal(s.trace, "", query);
    assert.equal(await page.$eval("#hint", (e) => e.textContent), line, query);
    await page.close();
  }
  const page = await browser.newPage();
  await page.goto(`${origin}/?headless&record=x.gif`);
  await page.waitForFunction(() => codedemo.done, { timeout: 30000 });
  assert.match(await page.$eval("#hint", (e) => e.textContent), /no parameter 'record'/);
  await page.close();
});

test("the picture is the largest centred 4:3 area, crisp, at a wide and a tall viewport", { timeout: 120000 }, async () => {
  const cases = [
    [{ width: 1600, height: 600 }, { x: 400, y: 0, width: 800, height: 600 }],
    [{ width: 500, height: 1000 }, { x: 0, y: 312.5, width: 500, height: 375 }],
  ];
  for (const [viewport, expected] of cases) {
    const session = await openVirtual("?seed=7", viewport);
    const box = await session.page.$eval("canvas", (c) => {
      const r = c.getBoundingClientRect();
      return {
        box: { x: r.x, y: r.y, width: r.width, height: r.height },
        pixels: [c.width, c.height],
        rendering: getComputedStyle(c).imageRendering,
        background: getComputedStyle(document.body).backgroundColor,
        canvases: document.querySelectorAll("canvas").length,
      };
    });
    for (const k of Object.keys(expected))
      assert.ok(Math.abs(box.box[k] - expected[k]) < 1, `${JSON.stringify(viewport)} ${k}: ${box.box[k]}`);
    assert.deepEqual(box.pixels, [320, 200]);
    assert.equal(box.rendering, "pixelated");
    assert.equal(box.background, "rgb(0, 0, 0)");
    assert.equal(box.canvases, 1);
    await session.page.close();
  }
});
