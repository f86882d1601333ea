// The page as a player, in Debian's chromium against the native program:
// seeks that show the native picture of their moment, links to a moment,
// replay and ?loop, pause while the tab is hidden, and the live region.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/player-timeline.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { canvasRgb, events, native, openVirtual, stages, state } from "./player-support.mjs";

const run = (page) =>
  page.evaluate(() => ({
    seed: codedemo.seed,
    startTimeOfDay: codedemo.startTimeOfDay,
    runs: codedemo.runs,
    startAt: codedemo.run.startAt,
    clock: codedemo.run.clock,
    now: codedemo.now(),
    timeline: codedemo.timeline,
    live: document.getElementById("live").textContent,
  }));

// The native run that the page's run is: headless, with its seed and keys.
function nativeOf(r) {
  const args = ["--headless", "--seed", String(r.seed)];
  if (r.timeline.keys.length > 0) args.push("--keys", r.timeline.keys.join(","));
  return native(args);
}

// The picture a run shows at t: the last to become visible before it, black
// before the first.
function pictureAt(nativeRun, t) {
  const shown = events(nativeRun.trace).filter((e) => e.event === "picture" && e.t < t);
  return shown.length > 0 ? nativeRun.picture(shown.at(-1).n).rgb : Buffer.alloc(320 * 200 * 3);
}

const linesBefore = (trace, t) =>
  trace
    .split("\n")
    .filter((line) => line && JSON.parse(line).t < t)
    .join("\n");

const mark = (r, kind, n = 0) => r.timeline.marks.find((m) => m.kind === kind && (n === 0 || m.n === n));

async function seekByAddress(session, t) {
  await session.page.evaluate((to) => (location.hash = `t=${to}`), t);
  await session.advance(100);
}

const clickPlay = (page) => page.evaluate(() => document.getElementById("play").click());

async function setHidden(session, hidden) {
  await session.page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (h ? "hidden" : "visible"),
    });
    document.dispatchEvent(new Event("visibilitychange", { bubbles: true }));
  }, hidden);
}

test("a seek shows the native picture of its moment, before and after a key", { timeout: 180000 }, async () => {
  const session = await openVirtual("?seed=7");
  await session.advance(1000);
  await clickPlay(session.page); // paused: the picture stays at the moment
  const first = await run(session.page);
  const caption = mark(first, "caption", 2);
  const finale = mark(first, "finale");
  const swarm = mark(first, "swarm");
  const show = mark(first, "show");
  const moments = [
    ["in the opening", show.t / 2],
    ["a caption's second", caption.t + 0.5],
    ["the title flash", finale.t + 1.0],
    ["the swarm", swarm.t + 3.25],
    ["back to the start", 0.01],
  ];
  const expected = nativeOf(first);
  for (const [name, t] of moments) {
    await seekByAddress(session, t);
    const r = await run(session.page);
    assert.equal(r.startAt, t, name);
    assert.deepEqual([r.clock.t, r.clock.held], [t, true], `${name}: paused at the moment`);
    assert.ok((await canvasRgb(session.page)).equals(pictureAt(expected, t)), `${name}: picture`);
  }

  // Played on, a key during the show (past the second caption's hold, which
  // no key shortens) starts the finale; the run seeked after it has the key,
  // the one before it has not.
  await seekByAddress(session, caption.t + 1.2);
  await clickPlay(session.page);
  await session.advance(300);
  await session.page.keyboard.press("KeyK");
  await session.advance(500);
  await clickPlay(session.page);
  const keyed = await run(session.page);
  assert.ok(mark(keyed, "finale").t < caption.t + 1.7, `finale at ${mark(keyed, "finale").t}`);
  const keyTime = events((await state(session.page)).trace).find((e) => e.event === "key").t;
  for (const [name, t, keys] of [
    ["after the key", keyTime + 2.0, 1],
    ["before the key", keyTime - 0.5, 0],
  ]) {
    await seekByAddress(session, t);
    const r = await run(session.page);
    assert.equal(r.timeline.keys.length, keys, name);
    assert.ok((await canvasRgb(session.page)).equals(pictureAt(nativeOf(r), t)), `${name}: picture`);
  }
  await session.page.close();
});

test("a click on the bar seeks there and plays on; the trace up to the moment is the native one", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=11");
  await session.advance(2000);
  const box = await session.page.$eval("#track", (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  await session.page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
  await session.page.mouse.click(box.x + box.width * 0.6, box.y + box.height / 2);
  await session.advance(300);
  const r = await run(session.page);
  assert.equal(r.runs, 2);
  assert.ok(Math.abs(r.startAt - 0.6 * r.timeline.end) < 0.5, `seeked to ${r.startAt}`);
  assert.ok(!r.clock.held && r.now > r.startAt, "plays on");
  const { trace } = await state(session.page);
  assert.ok(!events(trace).some((e) => e.event === "key"), "the click is no key press");
  const expected = nativeOf(r);
  assert.equal(linesBefore(trace, r.startAt), linesBefore(expected.trace, r.startAt));
  // From there on in real time, to the native end.
  await session.advance(50000);
  const ended = await state(session.page);
  assert.deepEqual([ended.done, ended.status], [true, 0]);
  assert.deepEqual(stages(ended.trace), stages(expected.trace));
  assert.ok((await canvasRgb(session.page)).equals(expected.last.rgb), "last picture");
  await session.page.close();
});

test("a #t= link starts where it says with its seed, and the copy control makes one", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=5#t=20.5");
  const r = await run(session.page);
  assert.deepEqual([r.seed, r.startAt, r.runs], [5, 20.5, 1]);
  const { trace } = await state(session.page);
  assert.equal(linesBefore(trace, 20.5), linesBefore(nativeOf(r).trace, 20.5));
  assert.ok(events(trace).filter((e) => e.t >= 20.5).every((e) => e.t < 21), "goes on from there");

  await session.advance(1000);
  await clickPlay(session.page);
  const address = await session.page.evaluate(() => location.href);
  await session.page.evaluate(() => document.getElementById("link").click());
  await session.advance(50);
  const paused = await run(session.page);
  const link = await session.page.evaluate(() => codedemo.shared.text);
  assert.equal(link, `${session.page.url().split("?")[0]}?seed=5#t=${paused.now.toFixed(2)}`);
  // The address bar is the viewer's: the link is copied, or shown to copy.
  assert.equal(await session.page.evaluate(() => location.href), address);
  await session.page.close();

  const again = await openVirtual(link.slice(link.indexOf("?")));
  const a = await run(again.page);
  assert.deepEqual([a.seed, a.startAt], [5, Number(paused.now.toFixed(2))]);
  await again.page.close();

  const bad = await openVirtual("?seed=5#t=soon");
  assert.equal((await state(bad.page)).status, 2);
  assert.match(await bad.page.$eval("#hint", (e) => e.textContent), /^codedemo: --start-at: 'soon' is not /);
  await bad.page.close();
});

test("at the end a key or the button plays again, with a new seed unless one was given; ?loop by itself", { timeout: 120000 }, async () => {
  const cases = [
    ["?seed=7#t=44", false, (page) => page.keyboard.press("Space")],
    ["#t=44", true, (page) => page.evaluate(() => document.getElementById("play").click())],
    ["?loop&seed=3#t=44", false, null],
    ["?loop#t=44", true, null],
  ];
  for (const [query, newSeed, act] of cases) {
    const session = await openVirtual(query);
    const first = await run(session.page);
    await session.advance(3000);
    if (act) {
      assert.ok((await state(session.page)).done, `${query}: ended`);
      assert.equal(await session.page.$eval("#play", (e) => e.getAttribute("aria-label")), "Play again", `${query}: offers to play again`);
      await act(session.page);
      await session.advance(200);
    }
    const second = await run(session.page);
    assert.equal(second.runs, 2, query);
    assert.equal(second.startAt, 0, query);
    assert.equal(second.seed !== first.seed, newSeed, `${query}: seeds ${first.seed}, ${second.seed}`);
    const { trace, done } = await state(session.page);
    assert.equal(events(trace)[0].name, "opening", query);
    assert.ok(!done, query);
    // The address holds no moment of the run before.
    assert.equal(await session.page.evaluate(() => location.hash), "", query);
    await session.page.close();
  }
});

test("a hidden tab holds the clock and the picture, and goes on where it was", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7");
  await session.advance(6000);
  await setHidden(session, true);
  const hidden = await run(session.page);
  const before = (await state(session.page)).trace;
  await session.advance(10000);
  const still = await run(session.page);
  const during = (await state(session.page)).trace;
  assert.ok(hidden.clock.held && still.now === hidden.now, `${hidden.now} then ${still.now}`);
  assert.ok(events(during).length - events(before).length <= 3, "at most the frame under way");
  await setHidden(session, false);
  await session.advance(2000);
  const back = await run(session.page);
  assert.ok(Math.abs(back.now - hidden.now - 2) < 0.1, `${hidden.now} then ${back.now}`);
  assert.ok(!(await session.page.evaluate(() => document.body.classList.contains("paused"))));
  await session.page.close();
});

test("the live region holds the caption or credit of the second, the title or the closing message, in the program's words", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7");
  assert.equal(await session.page.$eval("#live", (e) => e.getAttribute("aria-live")), "polite");
  const r = await run(session.page);
  const cases = [
    // [mark, n, seek to this long after it, play on this long, words]
    ["caption", 2, 0.5, 0, "T E R R O R"],
    ["caption", 7, -0.3, 600, "In inside of evertone"],
    ["credit", 3, 0.2, 300, "By Korvan/Velmordaxis"],
    // What the title flash and the closing message show, in their words.
    ["finale", 0, 1.0, 0, "C O D E"],
    ["closing", 0, 0.5, 0, "Brimolant generate monsters"],
  ];
  for (const [kind, n, offset, play, words] of cases) {
    await seekByAddress(session, mark(r, kind, n).t + offset);
    if (play) await session.advance(play);
    assert.equal((await run(session.page)).live, words, `${kind} ${n}`);
  }
  await session.page.close();
});

test("the bar's words and marks stand at 4.5:1 or better on its own opaque ground, at a desktop and a phone", { timeout: 120000 }, async () => {
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 390, height: 844, hasTouch: true, isMobile: true },
  ]) {
    const session = await openVirtual("?seed=7", viewport);
    await session.advance(500);
    await clickPlay(session.page); // the step buttons show
    const found = await session.page.evaluate(() => {
      const rgb = (css) => css.match(/[\d.]+/g).map(Number);
      const luminance = ([r, g, b]) => {
        const c = [r, g, b].map((v) => {
          const s = v / 255;
          return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      };
      // The first opaque ground under an element, up to the bar's.
      const ground = (e) => {
        for (; e; e = e.parentElement) {
          const c = rgb(getComputedStyle(e).backgroundColor);
          if (c.length === 3 || c[3] === 1) return c.slice(0, 3);
        }
        return null;
      };
      const ratio = (a, b) => {
        const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
        return (x + 0.05) / (y + 0.05);
      };
      const bar = document.getElementById("bar");
      const seen = [...bar.querySelectorAll("button, #time, .stage")].filter((e) => e.checkVisibility() && e.textContent);
      // The moment and the captions' and credits' ticks lie on the stages.
      const stageGrounds = [...bar.querySelectorAll(".stage")].map((e) => rgb(getComputedStyle(e).backgroundColor));
      const marks = [...bar.querySelectorAll(".tick, #head")].map((e) => [
        e.id || e.className,
        Math.min(...stageGrounds.map((g) => ratio(rgb(getComputedStyle(e).backgroundColor), g))),
      ]);
      return {
        barGround: getComputedStyle(bar).backgroundColor,
        words: seen.map((e) => [e.id || e.className, ratio(rgb(getComputedStyle(e).color), ground(e))]),
        marks,
      };
    });
    assert.equal(found.barGround, "rgb(16, 16, 16)");
    assert.ok(found.words.length >= 6, JSON.stringify(found.words));
    assert.ok(found.marks.length > 10, JSON.stringify(found.marks));
    for (const [name, r] of [...found.words, ...found.marks])
      assert.ok(r >= 4.5, `${JSON.stringify(viewport)} ${name}: ${r.toFixed(2)}`);
    await session.page.close();
  }
});

test("while paused the arrows and the step buttons go one picture on or back, to the native pictures", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7", { width: 390, height: 844, hasTouch: true, isMobile: true });
  await seekByAddress(session, 12.3);
  await clickPlay(session.page);
  const r = await run(session.page);
  const expected = nativeOf(r);
  const shown = () => events(expected.trace).filter((e) => e.event === "picture");
  const numberAt = (t) => shown().filter((e) => e.t < t).at(-1).n;
  const start = numberAt(r.clock.t);
  const tapStep = (id) => session.page.evaluate((i) => document.getElementById(i).click(), id);
  const steps = [
    ["ArrowRight", () => session.page.keyboard.press("ArrowRight"), start + 1],
    ["ArrowRight", () => session.page.keyboard.press("ArrowRight"), start + 2],
    ["back button", () => tapStep("back"), start + 1],
    ["ArrowLeft", () => session.page.keyboard.press("ArrowLeft"), start],
    ["forward button", () => tapStep("forward"), start + 1],
  ];
  for (const [name, act, n] of steps) {
    await act();
    await session.advance(100);
    const now = await run(session.page);
    assert.ok(now.clock.held, `${name}: still paused`);
    assert.equal(numberAt(now.clock.t), n, name);
    assert.ok((await canvasRgb(session.page)).equals(expected.picture(n).rgb), `${name}: picture ${n}`);
  }
  assert.ok(!events((await state(session.page)).trace).some((e) => e.event === "key"), "no key press");
  // The phone is told of taps, not of keys it does not have.
  assert.doesNotMatch(await session.page.$eval("#hint", (e) => e.textContent), /key|F11/i);
  await session.page.close();
});

test("the bar comes with a movement of the mouse and fades when it rests, also after a click on it", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7", { width: 1280, height: 800 });
  const seen = () => session.page.evaluate(() => !document.body.classList.contains("idle"));
  await session.advance(4000);
  assert.equal(await seen(), false, "faded at rest");
  await session.page.mouse.move(200, 200);
  assert.equal(await seen(), true, "back on a movement");
  const { x, y } = await session.page.$eval("#play", (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await session.page.mouse.click(x, y);
  await session.page.mouse.click(x, y);
  await session.advance(4000);
  assert.equal(await seen(), false, "faded after the click");
  // A faded bar still takes a tap, only to come back (a mouse shows it as
  // it moves there).
  await session.page.touchscreen.tap(x, y);
  assert.equal(await seen(), true);
  assert.equal((await run(session.page)).clock.held, false, "the tap on the faded bar did not pause");
  await session.page.close();
});
