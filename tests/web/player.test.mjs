// The browser player in Debian's chromium, against the native program:
// headless traces byte for byte, a real-time run under the browser's virtual
// time, keys, clicks, Pause, refusals and the letterbox. The player's
// timeline, seeking, replay and hiding are in player-timeline.test.mjs.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/player.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  binary,
  canvasRgb,
  events,
  lastT,
  native,
  openVirtual,
  player,
  runUntilDone,
  stages,
  state,
} from "./player-support.mjs";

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
    const page = await player.browser.newPage();
    await page.goto(`${player.origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 60000 });
    const s = await state(page);
    assert.equal(s.status, expected.status, query);
    assert.equal(s.trace, expected.trace, query);
    assert.ok((await canvasRgb(page)).equals(expected.last.rgb), `${query}: last picture`);
    assert.ok(!(await page.$eval("#bar", (e) => e.checkVisibility())), `${query}: no timeline`);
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
  // (The poster is inside the page, a data: address.)
  assert.ok(session.requests.every((url) => url.startsWith(player.origin) || url.startsWith("data:image/png;")), session.requests.join(" "));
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
    // The frame's poll takes it: within one clock tick, a click or a tap as
    // soon as a key (no wait to tell it from a double click).
    assert.ok(finale.t - actedAt < 0.12, `${name}: finale at ${finale.t}, act at ${actedAt}`);
    assert.equal(all.filter((e) => e.event === "key").length, 1, name);
  }
});

test("a modifier key alone, or the timeline's controls, skip nothing", { timeout: 120000 }, async () => {
  const acts = ["Shift", "Alt", "Control", "Meta", "CapsLock"].map((key) => [
    key,
    (page) => page.keyboard.press(key),
  ]);
  // Two clicks: the first brings the faded bar back, the second pauses and
  // plays.
  const onBar = async (page, selector) => {
    const { x, y } = await page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.click(x, y);
    await page.mouse.click(x, y);
  };
  acts.push(["play/pause", (page) => onBar(page, "#play")]);
  acts.push(["copy link", (page) => onBar(page, "#link")]);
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
    const page = await player.browser.newPage();
    await page.goto(`${player.origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 30000 });
    const s = await state(page);
    assert.equal(s.status, 2, query);
    assert.equal(s.trace, "", query);
    assert.equal(await page.$eval("#hint", (e) => e.textContent), line, query);
    assert.ok(!(await page.$eval("#bar", (e) => e.checkVisibility())), `${query}: no timeline`);
    await page.close();
  }
  const page = await player.browser.newPage();
  await page.goto(`${player.origin}/?headless&record=x.gif`);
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
        canvases: document.querySelectorAll("canvas:not(#bar canvas)").length,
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
