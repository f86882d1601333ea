// How it's drawn on the page, in Debian's chromium against the native
// program: F9 and the bar's control switch between the picture and the
// making-of view, whose monitor is the picture; paused in the view "." and
// "," step one display operation, named as the stages call them; ?speed=2
// ends the run in half the time; the query's view and speed follow the
// program's option rows; and a headless run's trace stays the native one.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/making-of.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { binary, canvasRgb, native, openVirtual, player, runUntilDone, stages, state } from "./player-support.mjs";

// The view as the page shows it: its name, the operation stepped to, the
// canvas's size, and the RGB of a 320x200 panel at (x, y) of the canvas.
const view = (page) =>
  page.evaluate(() => ({
    view: codedemo.view,
    operation: codedemo.operation,
    width: document.getElementById("screen").width,
    height: document.getElementById("screen").height,
  }));
const panelRgb = (page, x, y) =>
  page
    .evaluate(
      (px, py) => {
        const rgba = document.getElementById("screen").getContext("2d").getImageData(px, py, 320, 200).data;
        return Array.from(rgba.filter((_, i) => i % 4 !== 3));
      },
      x,
      y,
    )
    .then((values) => Buffer.from(values));
// Where the view puts the work page and the monitor (pictures/making_of.cpp).
const workPanel = [328, 16];
const monitorPanel = [0, 232];

test("F9 and the bar's control switch views at any moment, the view's monitor being the picture", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7");
  await session.advance(7000);
  assert.deepEqual(await view(session.page), { view: "picture", operation: "", width: 320, height: 200 });
  await session.page.keyboard.press("Pause");
  await session.advance(100);
  const picture = await canvasRgb(session.page);
  await session.page.keyboard.press("F9");
  await session.advance(100);
  assert.deepEqual(await view(session.page), { view: "pages", operation: "", width: 976, height: 440 });
  assert.ok((await panelRgb(session.page, ...monitorPanel)).equals(picture), "the monitor panel is the picture");
  assert.equal(await session.page.$eval("#how", (e) => e.getAttribute("aria-pressed")), "true");
  await session.page.evaluate(() => document.getElementById("how").click());
  await session.advance(100);
  assert.deepEqual(await view(session.page), { view: "picture", operation: "", width: 320, height: 200 });
  assert.ok((await canvasRgb(session.page)).equals(picture), "the picture as it was");
  // Playing on, F9 is no key for the demo: the show goes on to its end.
  await session.page.keyboard.press("F9");
  await session.page.keyboard.press("Pause");
  const s = await runUntilDone(session);
  assert.deepEqual(stages(s.trace), ["opening", "show", "finale", "swarm", "closing"]);
  assert.ok(!s.trace.includes('"key"'), "no key reached the demo");
  assert.equal((await view(session.page)).view, "pages");
  await session.page.close();
});

test("paused in the view, '.' and ',' step one display operation forwards and back", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7&view=pages");
  await session.advance(7000);
  await session.page.keyboard.press("Pause");
  await session.advance(100);
  const press = async (key) => {
    await session.page.keyboard.press(key);
    await session.advance(300);
    return { ...(await view(session.page)), work: await panelRgb(session.page, ...workPanel) };
  };
  // The next frame begins with the backdrop copied to the work page, then
  // the logo's lines over it.
  const first = await press(".");
  assert.equal(first.operation, "copyPage 0 1");
  const second = await press(".");
  assert.match(second.operation, /^drawLine -?[\d.]+ -?[\d.]+ -?[\d.]+ -?[\d.]+ \d+$/);
  assert.ok(!second.work.equals(first.work), "the line is on the work page");
  const third = await press(".");
  assert.match(third.operation, /^drawLine /);
  const back = await press(",");
  assert.equal(back.operation, second.operation);
  assert.ok(back.work.equals(second.work), "one operation back is the page as it was");
  assert.ok((await press(",")).work.equals(first.work));
  // Stepping is no play: the clock stands where it was stopped.
  const clock = await session.page.evaluate(() => codedemo.run.clock.held);
  assert.equal(clock, true);
  // Any other key plays on from there.
  await session.page.keyboard.press("KeyQ");
  await session.advance(500);
  assert.equal((await view(session.page)).operation, "");
  const s = await runUntilDone(session);
  assert.equal(s.status, 0);
  await session.page.close();
});

test("?speed=2 ends the run in half the time, and the bar offers 0.25x to 2x", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7&speed=2");
  assert.equal(await session.page.evaluate(() => codedemo.speed), 2);
  const pressed = await session.page.$$eval("#speeds button", (all) =>
    all.map((b) => `${b.textContent}:${b.getAttribute("aria-pressed")}`),
  );
  assert.deepEqual(pressed, ["0.25x:false", "0.5x:false", "1x:false", "2x:true"]);
  await session.advance(21500);
  assert.equal((await state(session.page)).done, false, "not yet at 43 s of the demo");
  await session.advance(2500); // 24 s of the page's clock: 48 of the demo's
  const s = await state(session.page);
  assert.ok(s.done, "the 45 s run ended within 24 s");
  const expected = native(["--headless", "--seed", "7"]);
  assert.deepEqual(stages(s.trace), stages(expected.trace));
  assert.ok((await canvasRgb(session.page)).equals(expected.last.rgb), "the last picture");
  await session.page.close();
});

test("view= and speed= follow the program's option rows; headless, the trace is native", { timeout: 120000 }, async () => {
  const cases = [
    ["?view=plain", ["--view", "plain"]],
    ["?speed=8", ["--speed", "8"]],
    ["?headless&speed=2", ["--headless", "--speed", "2"]],
  ];
  for (const [query, args] of cases) {
    const line = spawnSync(binary, args).stderr.toString().trim();
    const page = await player.browser.newPage();
    await page.goto(`${player.origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 30000 });
    assert.equal((await state(page)).status, 2, query);
    assert.equal(await page.$eval("#hint", (e) => e.textContent), line, query);
    await page.close();
  }
  const expected = native(["--headless", "--seed", "7"]);
  const page = await player.browser.newPage();
  await page.goto(`${player.origin}/?headless&seed=7`);
  await page.waitForFunction(() => codedemo.done, { timeout: 60000 });
  assert.equal((await state(page)).trace, expected.trace);
  await page.close();
});
