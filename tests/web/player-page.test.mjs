// The page around the player, in Debian's chromium: a bar that keeps still,
// a page that does nothing while idle, links that work inside a frame, the
// preview on the track, axe-core's rules at a desktop and a phone in every
// state, the poster in the page's first bytes, and the small layouts.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/player-page.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { events, native, openVirtual, player } from "./player-support.mjs";
import { serveFolder } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const built = resolve(root, process.env.CODEDEMO_WEB_BUILD ?? "build-web");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844, hasTouch: true, isMobile: true };
const small = { width: 320, height: 240 };
const clickPlay = (page) => page.evaluate(() => document.getElementById("play").click());
const seekTo = async (session, t) => {
  await session.page.evaluate((to) => (location.hash = `t=${to}`), t);
  await session.advance(100);
};

test("the bar keeps every control in its place playing, paused and ended", { timeout: 120000 }, async () => {
  for (const viewport of [desktop, phone, small]) {
    const session = await openVirtual("?seed=7", viewport);
    await session.advance(500);
    const boxes = () =>
      session.page.evaluate(() =>
        Object.fromEntries(["play", "back", "forward", "track", "link", "embed"].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return [id, [r.x, r.y, r.width, r.height].map(Math.round)];
        })),
      );
    const playing = await boxes();
    await clickPlay(session.page);
    await session.advance(100);
    assert.deepEqual(await boxes(), playing, `${JSON.stringify(viewport)}: paused`);
    await seekTo(session, 44.9);
    await clickPlay(session.page);
    // 0.34 s of the run are left; a loaded machine may take longer to replay
    // up to the moment than the page's virtual clock gives at once.
    for (let i = 0; i < 20 && !(await session.page.evaluate(() => codedemo.done)); i++)
      await session.advance(500);
    assert.ok(await session.page.evaluate(() => codedemo.done));
    assert.deepEqual(await boxes(), playing, `${JSON.stringify(viewport)}: ended`);
    await session.page.close();
  }
});

test("paused, hidden or ended with the bar faded, the page asks for no frame and sets no timer", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7", desktop);
  // Every frame asked for and every timer set, from here on.
  await session.page.evaluate(() => {
    window.asked = [];
    const count = (name) => {
      const real = window[name].bind(window);
      window[name] = (...args) => {
        window.asked.push(name);
        return real(...args);
      };
    };
    for (const name of ["requestAnimationFrame", "setTimeout", "setInterval"]) count(name);
  });
  const quiet = async (what) => {
    await session.advance(4000); // the bar fades
    assert.ok(await session.page.evaluate(() => document.body.classList.contains("idle") || codedemo.done), what);
    await session.page.evaluate(() => (window.asked = []));
    await session.advance(10000);
    assert.deepEqual(await session.page.evaluate(() => window.asked), [], what);
  };
  await session.advance(2000);
  await session.page.mouse.move(300, 300);
  await session.advance(100);
  assert.ok((await session.page.evaluate(() => window.asked)).includes("requestAnimationFrame"), "playing with the bar seen, it draws");
  await session.page.keyboard.press("Pause");
  await quiet("paused");
  await session.page.keyboard.press("KeyQ"); // the pause's own key
  await session.page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await quiet("hidden");
  await session.page.close();
  const ended = await openVirtual("?seed=7#t=44", desktop);
  await ended.advance(3000);
  await ended.page.evaluate(() => {
    window.asked = [];
    for (const name of ["requestAnimationFrame", "setTimeout", "setInterval"]) {
      const real = window[name].bind(window);
      window[name] = (...args) => (window.asked.push(name), real(...args));
    }
  });
  await ended.advance(10000);
  assert.deepEqual(await ended.page.evaluate(() => [codedemo.done, window.asked]), [true, []], "ended");
  await ended.page.close();
});

test("in a frame without clipboard permission, Copy link and Embed give a selected field to copy, and the address bar stays", { timeout: 60000 }, async () => {
  const folder = mkdtempSync(join(tmpdir(), "codedemo-host-"));
  writeFileSync(join(folder, "index.html"), `<!doctype html><title>host</title>
<iframe src="${player.origin}/?seed=7#t=3" width="640" height="480" title="codedemo"></iframe>`);
  const host = await serveFolder(folder);
  const page = await player.browser.newPage();
  await page.goto(host.origin);
  const frame = await (await page.waitForSelector("iframe")).contentFrame();
  await frame.waitForFunction(() => window.codedemo?.runs >= 1, { timeout: 30000 });
  const before = await frame.evaluate(() => location.href);
  for (const [button, pattern] of [
    ["link", /^http:\/\/127\.0\.0\.1:\d+\/\?seed=7#t=\d+\.\d\d$/],
    ["embed", /^<iframe src="http:\/\/127\.0\.0\.1:\d+\/\?seed=7#t=3" width="640" height="480" title="codedemo" allow="fullscreen; clipboard-write"><\/iframe>$/],
  ]) {
    await frame.click(`#${button}`);
    await frame.click(`#${button}`);
    await frame.waitForFunction(() => codedemo.shared, { timeout: 5000 });
    const shown = await frame.evaluate(() => {
      const field = document.getElementById("share-text");
      return {
        shared: codedemo.shared,
        open: !document.getElementById("share").hidden,
        focus: document.activeElement.id,
        selected: field.value.slice(field.selectionStart, field.selectionEnd),
        label: document.getElementById("share-label").textContent,
        button: document.getElementById("link").textContent,
      };
    });
    assert.match(shown.shared.text, pattern, button);
    assert.ok(shown.open, button);
    assert.equal(shown.focus, "share-text", button);
    assert.equal(shown.selected, shown.shared.text, button);
    assert.doesNotMatch(shown.label + shown.button, /address bar/i, button);
    await frame.click("#share-close");
    await frame.evaluate(() => (codedemo.shared = undefined));
  }
  assert.equal(await frame.evaluate(() => location.href), before);
  await page.close();
  host.close();
  rmSync(folder, { recursive: true, force: true });
});

test("the track shows the exact picture under the pointer, small, with its time", { timeout: 120000 }, async () => {
  const session = await openVirtual("?seed=7", desktop);
  await session.advance(500);
  await clickPlay(session.page);
  const expected = native(["--headless", "--seed", "7"]);
  const shown = events(expected.trace).filter((e) => e.event === "picture");
  const track = await session.page.$eval("#track", (e) => e.getBoundingClientRect().toJSON());
  for (const fraction of [0.1, 0.5, 0.62, 0.9]) {
    const x = track.x + fraction * track.width;
    await session.page.mouse.move(x, track.y + track.height / 2);
    const seen = await session.page.evaluate(() => {
      const canvas = document.querySelector("#preview canvas");
      return {
        visible: canvas.checkVisibility(),
        at: codedemo.preview,
        time: document.querySelector("#preview span").textContent,
        rgb: Array.from(canvas.getContext("2d").getImageData(0, 0, 160, 100).data.filter((_, i) => i % 4 !== 3)),
      };
    });
    assert.ok(seen.visible, `${fraction}`);
    const n = shown.filter((e) => e.t < seen.at.t).at(-1).n;
    assert.equal(seen.at.picture, n, `${fraction}`);
    assert.equal(seen.time, `${seen.at.t.toFixed(1)} s`);
    // Every other pixel of every other line of the native picture.
    const picture = expected.picture(n).rgb;
    const small = Buffer.alloc(160 * 100 * 3);
    for (let y = 0; y < 100; y++)
      for (let x = 0; x < 160; x++) picture.copy(small, 3 * (y * 160 + x), 3 * (2 * y * 320 + 2 * x), 3 * (2 * y * 320 + 2 * x) + 3);
    assert.ok(Buffer.from(seen.rgb).equals(small), `${fraction}: picture ${n}`);
  }
  // Nothing was played to show them.
  assert.equal(await session.page.evaluate(() => codedemo.runs), 1);
  await session.page.mouse.move(10, 10);
  assert.equal(await session.page.$eval("#preview", (e) => e.hidden), true);
  await session.page.close();
});

test("axe-core finds nothing at a desktop and a phone, playing, paused and ended; the picture has a name", { timeout: 180000 }, async () => {
  for (const viewport of [desktop, phone]) {
    const session = await openVirtual("?seed=7", viewport);
    await session.page.evaluate(axeSource);
    const check = async (state) => {
      // axe-core waits on timers, which move only as virtual time is let go.
      let found = null;
      const done = session.page
        .evaluate(async () => {
          const r = await axe.run(document, { resultTypes: ["violations"] });
          return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
        })
        .then((f) => (found = f));
      while (found === null) await Promise.race([done, session.advance(20)]);
      assert.deepEqual(found, [], `${JSON.stringify(viewport)} ${state}`);
    };
    await session.advance(1000);
    await session.page.mouse.move(100, 100); // the bar shows
    await check("playing");
    await clickPlay(session.page);
    await session.advance(100);
    await check("paused");
    await seekTo(session, 44.9);
    await clickPlay(session.page);
    // 0.34 s of the run are left; a loaded machine may take longer to replay
    // up to the moment than the page's virtual clock gives at once.
    for (let i = 0; i < 20 && !(await session.page.evaluate(() => codedemo.done)); i++)
      await session.advance(500);
    assert.ok(await session.page.evaluate(() => codedemo.done));
    await check("ended");
    const named = await session.page.evaluate(() => {
      const canvas = document.getElementById("screen");
      return {
        name: canvas.getAttribute("aria-label"),
        description: document.getElementById(canvas.getAttribute("aria-describedby"))?.textContent,
        heading: document.querySelector("h1")?.textContent,
        main: document.querySelectorAll("main").length,
      };
    });
    assert.ok(named.name && named.description.length > 40, JSON.stringify(named));
    assert.match(named.heading, /codedemo/);
    assert.equal(named.main, 1);
    await session.page.close();
  }
});

test("the first bytes of both pages carry the layout and the first show picture, which stands under the picture until the player draws", { timeout: 60000 }, async () => {
  const first = native(["--headless", "--seed", "1", "--record-size", "160x120"]).picture(1).rgb;
  for (const file of ["site/index.html", "codedemo.html"]) {
    const html = readFileSync(join(built, file), "utf8");
    const poster = html.indexOf('<img id="poster" src="data:image/png;base64,');
    const code = Math.min(...["<script", "<link rel=\"stylesheet\""].map((t) => html.indexOf(t)).filter((i) => i >= 0));
    assert.ok(poster > 0 && poster < 32 * 1024, `${file}: the poster at byte ${poster}`);
    assert.ok(poster < code, `${file}: before any code`);
    assert.ok(html.indexOf("#screen, #poster") < poster, `${file}: after its layout`);
  }
  // Before any code has run (here: none may run), the poster is where the
  // picture will be.
  const before = await player.browser.newPage();
  await before.setViewport(desktop);
  await before.setJavaScriptEnabled(false);
  await before.goto(`${player.origin}/?seed=1`);
  const look = await before.evaluate(() => {
    const img = document.getElementById("poster");
    return {
      box: img.getBoundingClientRect().toJSON(),
      screen: document.getElementById("screen").getBoundingClientRect().toJSON(),
      shown: img.checkVisibility(),
    };
  });
  assert.ok(look.shown);
  assert.deepEqual(look.box, look.screen, "where the picture will be");
  await before.close();
  const session = await openVirtual("?seed=1", desktop);
  const rgb = await session.page.evaluate(() => {
    const canvas = document.createElement("canvas");
    [canvas.width, canvas.height] = [160, 120];
    canvas.getContext("2d").drawImage(document.getElementById("poster"), 0, 0);
    return Array.from(canvas.getContext("2d").getImageData(0, 0, 160, 120).data.filter((_, i) => i % 4 !== 3));
  });
  assert.ok(Buffer.from(rgb).equals(first), "the run's first picture");
  // The picture, over it, is clear until the player draws, then opaque.
  await session.advance(200);
  const over = await session.page.evaluate(() => [
    Number(getComputedStyle(document.getElementById("screen")).zIndex),
    Number(getComputedStyle(document.getElementById("poster")).zIndex) || 0,
    codedemo.firstPictureMs !== undefined,
    document.getElementById("screen").getContext("2d").getContextAttributes().alpha,
  ]);
  assert.ok(over[0] > over[1] && over[2] && over[3] === false, JSON.stringify(over));
  await session.page.close();
});

test("at 320x240, at a phone and at a desktop no text is hidden or clipped, and every band has its name", { timeout: 120000 }, async () => {
  for (const viewport of [small, phone, desktop]) {
    const session = await openVirtual("?seed=7", viewport);
    await session.advance(500);
    await session.page.mouse.move(50, 50);
    for (const state of ["playing", "paused"]) {
      if (state === "paused") {
        await clickPlay(session.page);
        await session.advance(100);
      }
      const found = await session.page.evaluate(() => {
        const bad = [];
        const bar = document.getElementById("bar").getBoundingClientRect();
        const hint = document.getElementById("hint").getBoundingClientRect();
        if (hint.bottom > bar.top + 0.5 || hint.top < 0) bad.push(`hint ${JSON.stringify(hint)} over the bar at ${bar.top}`);
        for (const e of document.querySelectorAll("#bar button, #time, .stage, #hint, #full")) {
          if (!e.checkVisibility()) continue;
          const r = e.getBoundingClientRect();
          if (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1) bad.push(`${e.id || e.className} clipped`);
          if (r.left < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) bad.push(`${e.id || e.className} off the page`);
        }
        // Seen, not only laid out: nothing stands over the line (which lets
        // the pointer through, so it is asked for a moment to take it).
        const line = document.getElementById("hint");
        line.style.pointerEvents = "auto";
        const [x, y] = [(hint.left + hint.right) / 2, (hint.top + hint.bottom) / 2];
        const top = document.elementFromPoint(x, y);
        line.style.pointerEvents = "";
        if (!line.contains(top)) bad.push(`hint under ${top?.id}`);
        for (const band of document.querySelectorAll(".stage"))
          if (!band.title || band.getBoundingClientRect().width < 1) bad.push(`${band.className} unnamed`);
        return bad;
      });
      assert.deepEqual(found, [], `${JSON.stringify(viewport)} ${state}`);
    }
    await session.page.close();
  }
});
