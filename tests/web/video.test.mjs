// The program's MP4 and WebM played in Debian's chromium: every picture of
// the run's trace is presented (requestVideoFrameCallback logs each frame
// the browser shows), the last one to the run's end, and a seek lands on
// the picture the trace shows at that time.
//
//   CODEDEMO_BINARY=build/codedemo node --test tests/web/video.test.mjs
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, scratchFolder, served } from "./harness.mjs";

const work = scratchFolder("video");
const session = served(work);
const rate = 60;
let pictures;
let end;

// A run skipped through by keys: its captions' long pictures, the swarm's
// short ones and the closing message's two seconds, in a few seconds.
before(async () => {
  const run = spawnSync(
    binary,
    ["--headless", "--seed", "7", "--keys", "1,5", "--record-size", "640x480", "--trace", "-",
      "--record", join(work, "run.mp4"), "--record", join(work, "run.webm")],
    { maxBuffer: 64 << 20 },
  );
  assert.equal(run.status, 0, run.stderr.toString());
  const events = run.stdout.toString().trim().split("\n").map((l) => JSON.parse(l));
  pictures = events.filter((e) => e.event === "picture").map((e) => e.t);
  end = events.at(-1).t;
  writeFileSync(join(work, "index.html"), "<!doctype html><video muted playsinline></video>");
});

// The tick of the rate each picture is shown from (the first from 0), and
// the tick the run ends on.
function ticks() {
  const tickOf = (t) => Math.round((Math.round(t * 70) * rate) / 70);
  const starts = pictures.map((t, i) => (i === 0 ? 0 : tickOf(t)));
  return { starts, end: Math.max(Math.round(end * rate), starts.at(-1) + 1) };
}

// Plays the video through; resolves to the media times of the frames the
// browser presented, the video's duration and where it ended.
async function play(page, name) {
  return page.evaluate(async (src) => {
    const video = document.querySelector("video");
    const presented = [];
    const log = (now, frame) => {
      presented.push(frame.mediaTime);
      video.requestVideoFrameCallback(log);
    };
    video.requestVideoFrameCallback(log);
    video.src = src;
    await new Promise((done, fail) => {
      video.oncanplaythrough = done;
      video.onerror = () => fail(new Error(`cannot play ${src}: ${video.error?.message}`));
    });
    await video.play();
    await new Promise((done) => (video.onended = done));
    return { presented, duration: video.duration, ended: video.currentTime };
  }, `${session.origin}/${name}`);
}

for (const [name, type] of [
  ["run.mp4", 'video/mp4; codecs="avc1.64002a"'],
  ["run.webm", 'video/webm; codecs="vp9"'],
]) {
  test(`${name}: every picture presented, the last to the end`, async (t) => {
    const page = await session.browser.newPage();
    await page.goto(`${session.origin}/index.html`);
    if (!(await page.evaluate((c) => document.createElement("video").canPlayType(c), type))) {
      t.skip(`this chromium plays no ${type}`);
      return;
    }
    const { presented, duration, ended } = await play(page, name);
    const { starts, end: last } = ticks();
    const shownTicks = new Set(presented.map((s) => Math.round(s * rate)));
    const missed = starts.filter((start, i) => {
      const until = i + 1 < starts.length ? starts[i + 1] : last;
      for (let k = start; k < until; ++k) if (shownTicks.has(k)) return false;
      return true;
    });
    assert.deepEqual(missed.map((k) => k / rate), [], "pictures never presented");
    assert.ok(Math.abs(duration - last / rate) < 1 / rate, `lasts ${duration} s, the run ${last / rate} s`);
    assert.ok(Math.abs(ended - duration) < 1 / rate, `ended at ${ended} s of ${duration} s`);
    await page.close();
  });
}

// A seek into the closing message's hold, a second before the end, shows
// the closing picture: the frame presented is the last picture's.
test("a seek near the end lands on the last picture", async () => {
  const page = await session.browser.newPage();
  await page.goto(`${session.origin}/index.html`);
  const { starts, end: last } = ticks();
  const target = (last - rate) / rate;
  const mediaTime = await page.evaluate(
    async (src, at) => {
      const video = document.querySelector("video");
      // Whole in memory: the test's server answers no ranges, without
      // which a browser seeks nowhere.
      video.src = URL.createObjectURL(await (await fetch(src)).blob());
      await new Promise((done) => (video.onloadeddata = done));
      video.currentTime = at;
      await new Promise((done) => (video.onseeked = done));
      const shown = new Promise((done) => video.requestVideoFrameCallback((n, f) => done(f.mediaTime)));
      await video.play();
      const mediaTime = await shown;
      video.pause();
      return mediaTime;
    },
    `${session.origin}/run.webm`,
    target,
  );
  assert.ok(starts.at(-1) < last - rate, "the last picture stands for more than a second");
  assert.ok(Math.round(mediaTime * rate) >= starts.at(-1), `the frame at ${mediaTime} s`);
  await page.close();
});
