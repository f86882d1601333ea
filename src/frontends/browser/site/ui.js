// The page as a player: the viewer's input for the program, the timeline bar
// (stages, captions and credits, the current moment, seeking, pause and
// single steps), links to a moment, replay, pause while the tab is hidden
// and a live region that reads out what the picture says.
"use strict";
(() => {
  const page = window.codedemoPage;
  const codedemo = window.codedemo;
  const hint = document.getElementById("hint");
  const full = document.getElementById("full");

  // The program's PageEvent kinds, in its order.
  const Kind = { key: 0, pause: 1, toggle: 2, hidden: 3, shown: 4, seek: 5, view: 6,
    stepForward: 7, stepBack: 8, speed: 9 };
  // The program's marks (player_main.cpp), in its order.
  const marks = ["opening", "show", "finale", "swarm", "closing", "caption", "credit"];
  const stageLabels = {
    opening: "Opening",
    show: "Show",
    finale: "Title",
    swarm: "Swarm",
    closing: "Closing",
  };
  const texts = { caption: [], credit: [] };
  const touch = matchMedia("(pointer: coarse)").matches;

  // What the viewer did, as triples (kind, time on the page's clock, value),
  // until the program takes it; a sleeping program is woken. Of seeks only
  // the latest waiting one matters.
  const events = [];
  let wake = null;
  function viewerActed(kind, value = 0) {
    if (kind === Kind.seek)
      for (let i = events.length - 3; i >= 0; i -= 3)
        if (events[i] === Kind.seek) events.splice(i, 3);
    events.push(kind, performance.now(), value);
    if (wake) wake();
  }
  // For the page's other scripts (making_of.js).
  Object.assign(page, { act: viewerActed, Kind });

  // The run under way: its seed, start, timeline and clock.
  const run = {
    seed: null,
    startAt: 0,
    loop: false,
    ended: false,
    fresh: false, // no clock reading yet since it began
    marks: [],
    pictures: [],
    keys: [],
    end: 0,
    clock: { t: 0, ms: 0, held: true },
  };
  const demoTime = () => {
    const c = run.clock;
    const t = c.held || run.ended ? c.t : c.t + ((performance.now() - c.ms) / 1000) * (run.speed ?? 1);
    return Math.min(t, run.end || t);
  };
  Object.assign(codedemo, { runs: 0, now: demoTime, run });

  Object.assign(page, {
    // Timers count whole milliseconds: rounded down, a sleep would end just
    // short of its time, and the few microseconds left would cost a second
    // timer, which browsers hold back to 4 ms.
    sleep(ms) {
      return new Promise((resolve) => {
        const timer = setTimeout(done, Math.ceil(ms));
        function done() {
          clearTimeout(timer);
          wake = null;
          resolve();
        }
        wake = done;
      });
    },
    takeEvents(out, most) {
      const n = Math.min(most, events.length / 3);
      out.set(events.splice(0, 3 * n));
      return n;
    },
    // The moment the address asks for (#t=31.5), 0 without one; NaN, with
    // the refusal shown, for one that is no moment.
    moment() {
      const asked = momentInAddress();
      if (asked === undefined) return 0;
      if (Number.isFinite(asked) && asked >= 0) return asked;
      page.refuse(`codedemo: the address's moment '${location.hash}' is no number of seconds from 0 (such as #t=31.5)`);
      return NaN;
    },
    text(kind, n, text) {
      texts[kind][n] = text;
    },
    runBegins(seed, startTimeOfDay, startAt, loop) {
      Object.assign(run, { seed, startAt, loop, ended: false, fresh: true });
      run.clock = { t: startAt, ms: performance.now(), held: true };
      Object.assign(codedemo, { seed, startTimeOfDay, done: false, status: null, trace: "" });
      codedemo.runs += 1;
      document.body.classList.add("player");
      document.body.classList.remove("ended");
      // Whether the tab is in sight carries into the new run.
      if (document.hidden) viewerActed(Kind.hidden);
      draw();
    },
    clock(t, ms, held) {
      run.clock = { t, ms, held };
      document.body.classList.toggle("paused", held && !document.hidden);
      if (run.fresh) {
        run.fresh = false;
        announce(currentWords(t));
      }
      draw();
    },
    timeline(triples, pictures, keys, end, refreshHz) {
      run.marks = [];
      for (let i = 0; i < triples.length; i += 3)
        run.marks.push({ kind: marks[triples[i]], n: triples[i + 1], t: triples[i + 2] });
      Object.assign(run, { pictures, keys, end, refreshHz });
      codedemo.timeline = { marks: run.marks, pictures: Array.from(pictures), keys: Array.from(keys), end };
      buildTrack();
    },
    mark(kind, n) {
      announce(words(marks[kind], n));
    },
  });

  const shownFinished = page.finished;
  page.finished = (status, runMs) => {
    if (run.seed === null || hint.className === "refused") return shownFinished(status, runMs);
    run.ended = true;
    run.clock = { t: run.end, ms: performance.now(), held: true };
    codedemo.status = status;
    codedemo.done = true;
    if (!run.loop) {
      hint.textContent = touch
        ? "The demo has ended · tap to play it again"
        : "The demo has ended · any key or click plays it again";
      document.body.classList.add("ended");
      stirred();
    }
    draw();
  };

  function momentInAddress() {
    const found = /^#(?:.*&)?t=([^&]*)/.exec(location.hash);
    return found ? Number(decodeURIComponent(found[1]) || NaN) : undefined;
  }
  addEventListener("hashchange", () => {
    const asked = momentInAddress();
    if (Number.isFinite(asked) && asked >= 0) viewerActed(Kind.seek, asked);
  });

  // What the trace names, as words: a caption's or credit's own text, a
  // stage's name.
  function words(kind, n) {
    return kind in texts ? texts[kind][n] : stageLabels[kind];
  }
  // What the picture says at t: the caption or credit of that second, else
  // the stage.
  function currentWords(t) {
    let said = "";
    for (const m of run.marks) {
      if (m.t > t) break;
      if (m.kind in texts) {
        if (t < m.t + 1) said = words(m.kind, m.n);
      } else {
        said = words(m.kind, 0);
      }
    }
    return said;
  }
  const live = document.createElement("div");
  live.id = "live";
  live.setAttribute("aria-live", "polite");
  live.setAttribute("role", "status");
  document.body.append(live);
  function announce(text) {
    if (text && live.textContent !== text) live.textContent = text;
  }

  // The bar.
  const bar = document.createElement("div");
  bar.id = "bar";
  bar.innerHTML = `
    <button type="button" id="play" aria-label="Pause">❚❚</button>
    <button type="button" id="back" class="step" aria-label="One picture back" title="One picture back (←)">◀︎❙</button>
    <button type="button" id="forward" class="step" aria-label="One picture forward" title="One picture forward (→)">❙▶︎</button>
    <div id="track" role="slider" tabindex="0" aria-label="Moment of the demo" aria-valuemin="0">
      <div id="stages"></div><div id="ticks"></div><div id="head"></div>
    </div>
    <span id="time">0.0 s</span>
    <button type="button" id="again">Play again</button>
    <button type="button" id="link" title="Copies a link that plays from this moment">Copy link</button>`;
  document.body.append(bar);
  const $ = (id) => document.getElementById(id);
  const track = $("track");

  function buildTrack() {
    const end = run.end || 1;
    const stages = run.marks.filter((m) => !(m.kind in texts));
    $("stages").replaceChildren(
      ...stages.map((m, i) => {
        const until = i + 1 < stages.length ? stages[i + 1].t : end;
        const part = document.createElement("div");
        part.className = `stage ${m.kind}`;
        part.style.left = `${(100 * m.t) / end}%`;
        part.style.width = `${(100 * (until - m.t)) / end}%`;
        part.textContent = until - m.t > end / 16 ? stageLabels[m.kind] : "";
        part.title = stageLabels[m.kind];
        return part;
      }),
    );
    $("ticks").replaceChildren(
      ...run.marks
        .filter((m) => m.kind in texts)
        .map((m) => {
          const tick = document.createElement("div");
          tick.className = `tick ${m.kind}`;
          tick.style.left = `${(100 * m.t) / end}%`;
          tick.title = words(m.kind, m.n);
          return tick;
        }),
    );
    track.setAttribute("aria-valuemax", end.toFixed(1));
    draw();
  }

  const seconds = (t) => `${t.toFixed(1)} s`;
  function draw() {
    const t = demoTime();
    const end = run.end || 1;
    $("head").style.left = `${Math.min(100, (100 * t) / end)}%`;
    $("time").textContent = `${seconds(t)} / ${seconds(run.end)}`;
    track.setAttribute("aria-valuenow", t.toFixed(1));
    track.setAttribute("aria-valuetext", `${seconds(t)} of ${seconds(run.end)}`);
    const paused = run.clock.held || run.ended;
    $("play").textContent = paused ? "▶︎" : "❚❚";
    $("play").setAttribute("aria-label", run.ended ? "Play again" : paused ? "Play" : "Pause");
  }
  // Only while the bar is seen and the clock moves.
  (function frame() {
    if (!document.body.classList.contains("idle") && !run.clock.held && !run.ended) draw();
    requestAnimationFrame(frame);
  })();

  // A seek goes to the moment; a step to the next or the previous picture,
  // half a refresh past its own, where no other picture can have come yet.
  const seek = (t) => viewerActed(Kind.seek, Math.max(0, Math.min(t, run.end)));
  function step(by) {
    const t = demoTime();
    const before = run.pictures.filter((p) => p < t).length; // shown: before - 1
    const target = before - 1 + by;
    if (target < 0) return seek(0);
    if (target >= run.pictures.length) return;
    seek(run.pictures[target] + 0.5 / run.refreshHz);
  }
  function playOrPause() {
    viewerActed(run.ended ? Kind.key : Kind.toggle);
  }

  const momentAt = (x) => {
    const r = track.getBoundingClientRect();
    return (Math.max(0, Math.min(x - r.left, r.width)) / r.width) * run.end;
  };
  track.addEventListener("pointerdown", (event) => {
    track.setPointerCapture(event.pointerId);
    seek(momentAt(event.clientX));
  });
  track.addEventListener("pointermove", (event) => {
    if (track.hasPointerCapture(event.pointerId)) seek(momentAt(event.clientX));
  });
  track.addEventListener("keydown", (event) => {
    const by = { ArrowLeft: -5, ArrowRight: 5, Home: -Infinity, End: Infinity }[event.key];
    if (by === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    seek(demoTime() + by);
  });
  $("play").addEventListener("click", playOrPause);
  $("again").addEventListener("click", () => viewerActed(Kind.key));
  $("back").addEventListener("click", () => step(-1));
  $("forward").addEventListener("click", () => step(1));
  $("link").addEventListener("click", copyLink);

  // The address of this moment: the seed beside the page's other
  // parameters, the moment after '#'.
  function linkHere() {
    const query = new URLSearchParams(location.search);
    query.set("seed", String(run.seed));
    const url = new URL(location.href);
    url.search = query.toString().replace(/=(?=&|$)/g, "");
    url.hash = `t=${demoTime().toFixed(2)}`;
    return url.href;
  }
  codedemo.linkHere = linkHere;
  // The address bar takes it too, so that it can be copied from there where
  // the page may not write the clipboard.
  async function copyLink() {
    const link = linkHere();
    history.replaceState(null, "", link);
    try {
      await navigator.clipboard.writeText(link);
      $("link").textContent = "Link copied";
    } catch {
      $("link").textContent = "Link in the address bar";
    }
    setTimeout(() => ($("link").textContent = "Copy link"), 2000);
  }

  // Input: what the bar takes is not the demo's.
  bar.addEventListener("click", (event) => event.stopPropagation());
  // A faded bar is first brought back, not used blind.
  let unseen = false;
  bar.addEventListener("pointerdown", (event) => {
    unseen = document.body.classList.contains("idle");
    if (unseen) {
      event.stopPropagation();
      stirred();
    }
  }, true);
  bar.addEventListener("click", (event) => {
    if (unseen) event.stopPropagation();
    unseen = false;
  }, true);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // The window's rules: a modifier alone is no key press, a held key does
  // not repeat, full screen is the page's own.
  const modifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super",
    "Hyper", "CapsLock", "NumLock", "ScrollLock", "Fn", "FnLock", "Symbol", "SymbolLock"]);
  addEventListener("keydown", (event) => {
    if (event.repeat || modifiers.has(event.key)) return;
    if (event.key === "F11" || (event.key === "Enter" && event.altKey)) {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    // A control of the bar in focus takes its own keys.
    if (bar.contains(event.target) && (event.key === "Enter" || event.key === " ")) return;
    // While paused the arrows step through the pictures.
    const by = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
    if (by !== undefined && run.clock.held && !run.ended && !document.hidden) {
      event.preventDefault();
      step(by);
      return;
    }
    // The browser's own shortcuts keep working (and still count as keys).
    if (!event.ctrlKey && !event.metaKey && event.key !== "F5" && event.key !== "F12")
      event.preventDefault();
    viewerActed(event.key === "Pause" ? Kind.pause : Kind.key);
  });

  // A click or a tap is a key press at once: there is no double click to
  // tell it from (full screen has its button, F11 and Alt+Enter).
  addEventListener("click", (event) => {
    if (event.target === full || bar.contains(event.target)) return;
    viewerActed(Kind.key);
  });
  full.addEventListener("click", toggleFullscreen);

  document.addEventListener("visibilitychange", () => {
    viewerActed(document.hidden ? Kind.hidden : Kind.shown);
  });

  // The bar, the button and the line show on a movement of the mouse or a
  // touch, and fade out while it rests.
  let idleTimer = null;
  function stirred() {
    document.body.classList.remove("idle");
    draw();
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      // A control reached by the keyboard keeps the bar up; one clicked does not.
      if (!document.body.classList.contains("ended") && !bar.querySelector(":focus-visible"))
        document.body.classList.add("idle");
    }, 3000);
  }
  addEventListener("mousemove", stirred);
  addEventListener("pointerdown", stirred);
  if (touch) {
    document.body.classList.add("touch");
    hint.textContent = "A tap skips ahead · the bar below pauses and seeks";
  }
  stirred();
})();
