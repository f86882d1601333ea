// The program's WebM seeked in Debian's firefox-esr and chromium: at each of
// many moments (on a picture's first frame and on the frames that repeat
// it, just after a key frame and far from one) the video element draws the
// picture the trace shows then. A drawn picture is told by which of the
// native pictures around the moment it is closest to, as an 8x8 block
// average, so that the lossy coding does not matter.
//
//   CODEDEMO_BINARY=build/codedemo node --test tests/web/video_seek.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { readPng } from "./png.mjs";
import { launchChromium, serveFolder } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const binary = resolve(root, process.env.CODEDEMO_BINARY ?? "build/codedemo");
const work = mkdtempSync(join(tmpdir(), "codedemo-seek-"));
const block = 8;
const videos = [
  { name: "default.webm", rate: 60, args: [] },
  { name: "r24.webm", rate: 24, args: ["--record-rate", "24"] },
];
let server;
let pictureStarts; // the run's pictures' times, picture n at index n - 1
let end;
const frameFiles = [];

function run(args) {
  const result = spawnSync(binary, ["--headless", "--seed", "7", ...args], { maxBuffer: 64 << 20 });
  assert.equal(result.status, 0, result.stderr.toString());
  return result.stdout.toString();
}

// The key frames' times of a video, as ffprobe reads its packets.
function keyTimes(file) {
  const csv = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v", "-show_entries",
    "packet=pts_time,flags", "-of", "csv=p=0", file]).toString();
  return csv.trim().split("\n").map((l) => l.split(",")).filter(([, f]) => f.startsWith("K"))
    .map(([t]) => Number(t));
}

before(async () => {
  const frames = join(work, "frames");
  const events = run(["--trace", "-", "--frames", frames]).trim().split("\n").map((l) => JSON.parse(l));
  pictureStarts = events.filter((e) => e.event === "picture").map((e) => e.t);
  end = events.at(-1).t;
  for (const n of readdirSync(frames).filter((n) => n.endsWith(".png")).sort()) frameFiles.push(join(frames, n));
  for (const video of videos) run([...video.args, "--record", join(work, video.name)]);
  writeFileSync(join(work, "index.html"), "<!doctype html><video muted></video><canvas></canvas>");
  server = await serveFolder(work);
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The tick of the rate each picture is shown from (the first from 0).
function startTicks(rate) {
  const tickOf = (t) => Math.round((Math.round(t * 70) * rate) / 70);
  return pictureStarts.map((t, i) => (i === 0 ? 0 : tickOf(t)));
}

// The picture shown at a tick of the rate.
function pictureAt(starts, tick) {
  let n = 1;
  while (n < starts.length && starts[n] <= tick) ++n;
  return n;
}

// The moments seeked to, in the middle of their frames: picture starts and
// repeats spread over the run, the frames on and after each key frame, and
// those of the issue that showed the fault.
function moments(video, file) {
  const starts = startTicks(video.rate);
  const last = Math.round(end * video.rate);
  const ticks = new Set();
  const holds = starts.filter((s, i) => (starts[i + 1] ?? last) - s >= 3);
  for (let i = 0; i < 8; ++i) {
    const at = ((i + 0.5) * last) / 8;
    const start = starts.reduce((a, b) => (Math.abs(b - at) < Math.abs(a - at) ? b : a));
    const hold = holds.reduce((a, b) => (Math.abs(b - at) < Math.abs(a - at) ? b : a));
    ticks.add(start);
    ticks.add(hold + 2); // a repeat
  }
  for (const t of keyTimes(file)) {
    const key = Math.round(t * video.rate);
    ticks.add(key);
    ticks.add(key + 1);
  }
  for (const t of video.rate === 24 ? [1.0, 2.55, 30.0, 40.0] : [1.02, 40.0])
    ticks.add(Math.floor(t * video.rate));
  return [...ticks].filter((k) => k < last).sort((a, b) => a - b)
    .map((tick) => ({ tick, time: (tick + 0.5) / video.rate, picture: pictureAt(starts, tick),
      repeat: !starts.includes(tick) }));
}

function blocksOf(rgb, width, height) {
  const w = Math.floor(width / block);
  const h = Math.floor(height / block);
  const out = new Float64Array(w * h * 3);
  for (let y = 0; y < h * block; ++y)
    for (let x = 0; x < w * block; ++x)
      for (let c = 0; c < 3; ++c)
        out[(Math.floor(y / block) * w + Math.floor(x / block)) * 3 + c] += rgb[(y * width + x) * 3 + c];
  return out.map((v) => v / (block * block));
}
const nativeBlocks = new Map();
function native(n) {
  if (!nativeBlocks.has(n)) {
    const png = readPng(readFileSync(frameFiles[n - 1]));
    nativeBlocks.set(n, blocksOf(png.rgb, png.width, png.height));
  }
  return nativeBlocks.get(n);
}
const distance = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;

// Seeks the page's video to the moment; resolves to the drawn picture's
// block averages (none where it drew nothing).
function seekAndDraw(page, time) {
  return page.evaluate(
    async (at, size) => {
      const video = document.querySelector("video");
      video.currentTime = at;
      await new Promise((done) => (video.onseeked = done));
      const canvas = document.querySelector("canvas");
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const context = canvas.getContext("2d");
      context.drawImage(video, 0, 0);
      const { data, width, height } = context.getImageData(0, 0, canvas.width, canvas.height);
      if (!data.some((v, i) => i % 4 === 3 && v !== 0)) return null;
      const w = Math.floor(width / size);
      const h = Math.floor(height / size);
      const out = new Array(w * h * 3).fill(0);
      for (let y = 0; y < h * size; ++y)
        for (let x = 0; x < w * size; ++x)
          for (let c = 0; c < 3; ++c)
            out[(Math.floor(y / size) * w + Math.floor(x / size)) * 3 + c] += data[(y * width + x) * 4 + c];
      return out.map((v) => v / (size * size));
    },
    time,
    block,
  );
}

function launchFirefox() {
  const executablePath =
    process.env.CODEDEMO_FIREFOX ??
    execFileSync("sh", ["-c", "command -v firefox-esr || command -v firefox"]).toString().trim();
  return puppeteer.launch({ browser: "firefox", executablePath, headless: true });
}

function available(command) {
  return spawnSync("sh", ["-c", `command -v ${command}`]).status === 0;
}

for (const [browserName, launch, present] of [
  ["firefox-esr", launchFirefox, available("firefox-esr") || available("firefox") || process.env.CODEDEMO_FIREFOX],
  ["chromium", launchChromium, available("chromium") || process.env.CODEDEMO_CHROMIUM],
]) {
  for (const video of videos) {
    test(`${video.name} in ${browserName}: a seek to any moment draws that moment's picture`, { timeout: 300000 }, async (t) => {
      if (!present) {
        t.skip(`${browserName} is not installed`);
        return;
      }
      if (!available("ffprobe")) {
        t.skip("ffprobe is not installed");
        return;
      }
      const browser = await launch();
      try {
        const page = await browser.newPage();
        await page.goto(`${server.origin}/index.html`);
        // Whole in memory: the test's server answers no ranges, without
        // which a browser seeks nowhere.
        await page.evaluate(async (src) => {
          const video = document.querySelector("video");
          video.src = URL.createObjectURL(await (await fetch(src)).blob());
          await new Promise((done, fail) => {
            video.onloadeddata = done;
            video.onerror = () => fail(new Error(`cannot play ${src}: ${video.error?.message}`));
          });
        }, `${server.origin}/${video.name}`);
        const checked = moments(video, join(work, video.name));
        assert.ok(checked.length >= 16, `${checked.length} moments`);
        assert.ok(checked.some((m) => m.repeat) && checked.some((m) => !m.repeat));
        const wrong = [];
        for (const moment of checked) {
          const drawn = await seekAndDraw(page, moment.time);
          const at = `${moment.time.toFixed(3)} s${moment.repeat ? " (a repeat)" : ""}`;
          if (drawn === null) {
            wrong.push(`${at}: nothing drawn for picture ${moment.picture}`);
            continue;
          }
          // The closest of the pictures around; one that looks the same as
          // the expected one at this grain counts as it.
          let closest = moment.picture;
          for (let n = Math.max(1, moment.picture - 15); n <= Math.min(frameFiles.length, moment.picture + 15); ++n)
            if (distance(drawn, native(n)) < distance(drawn, native(closest))) closest = n;
          if (closest !== moment.picture && distance(native(closest), native(moment.picture)) > 0.5)
            wrong.push(`${at}: picture ${closest} for ${moment.picture}`);
        }
        assert.deepEqual(wrong, [], `of ${checked.length} moments`);
      } finally {
        await browser.close();
      }
    });
  }
}
