// What the player's browser tests share: the site served and chromium
// launched once per file, the native program to compare with, pages under
// the browser's virtual time, and readers of the page's trace and canvas.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { binary, scratchFolder, served, site } from "./harness.mjs";
import { readPng } from "./png.mjs";

export { binary };
const work = scratchFolder("web");

// The served site and the browser, for the tests of the importing file.
export const player = served(site);

// The native program: its status, trace on standard output, every picture
// (frames[n - 1] is picture n) and the last.
export function native(args) {
  const frames = mkdtempSync(join(work, "frames-"));
  const run = spawnSync(binary, [...args, "--trace", "-", "--frames", frames], {
    maxBuffer: 64 << 20,
  });
  const names = readdirSync(frames).filter((n) => n.endsWith(".png")).sort();
  const pictures = names.map((n) => () => readPng(readFileSync(join(frames, n))));
  return {
    status: run.status,
    trace: run.stdout.toString(),
    stderr: run.stderr.toString(),
    picture: (n) => pictures[n - 1](),
    get last() {
      return pictures.at(-1)();
    },
  };
}

// A page under the browser's virtual time: the clock moves only as far as
// it is let, and without waiting for the real one.
export async function openVirtual(query, viewport = { width: 640, height: 480 }) {
  const page = await player.browser.newPage();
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
  const loaded = page.goto(`${player.origin}/${query}`);
  await advance(50);
  await loaded;
  // The player comes once the poster is on the screen: the clock goes on in
  // small steps until it has begun (or refused).
  for (let i = 0; i < 100 && !(await page.evaluate(() => window.codedemo?.runs > 0 || window.codedemo?.done)); i++)
    await advance(10);
  return { page, advance, requests };
}

export const state = (page) =>
  page.evaluate(() => ({
    done: codedemo.done,
    status: codedemo.status,
    trace: codedemo.trace,
  }));

export const canvasRgb = (page) =>
  page
    .evaluate(() => {
      const canvas = document.querySelector("canvas");
      const rgba = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
      return Array.from(rgba.filter((_, i) => i % 4 !== 3));
    })
    .then((values) => Buffer.from(values));

export const events = (trace) =>
  trace
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
export const stages = (trace) =>
  events(trace)
    .filter((e) => e.event === "stage")
    .map((e) => e.name);
export const lastT = (trace) => events(trace).at(-1)?.t ?? 0;

export async function runUntilDone(session, budget = 70000) {
  await session.advance(budget);
  const s = await state(session.page);
  assert.ok(s.done, "the run came to its end");
  return s;
}
