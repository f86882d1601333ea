// The page as a player: the viewer's input for the program, the timeline bar
// (stages, captions and credits, the current moment, seeking with a preview
// of the picture, pause and single steps), links to a moment and the frame
// snippet, replay, pause while the tab is hidden, the platform's media
// controls, a live region that reads out what the picture says, and the
// offline copy of the site.
"use strict";
(() => {
  const page = window.codedemoPage;
  const codedemo = window.codedemo;
  const hint = document.getElementById("hint");
  const full = document.getElementById("full");
  const canvas = document.getElementById("screen");
  const root = document.documentElement;

  // The program's PageEvent kinds, in its order, and the page's own kind
  // for a changed address, which the program reads as it reads the address
  // it starts with (player_main.cpp).
  const Kind = { key: 0, pause: 1, toggle: 2, hidden: 3, shown: 4, seek: 5, view: 6,
    stepForward: 7, stepBack: 8, speed: 9, address: 10 };
  // The program's marks (player_main.cpp), in its order.
  const marks = ["opening", "show", "finale", "swarm", "closing", "caption", "credit"];
  const stageLabels = {
    opening: "Opening",
    show: "Show",
    finale: "Title",
    swarm: "Swarm",
    closing: "Closing",
  };
  // The captions' and credits' words, and what the picture says through a
  // whole stage (the title flash, the closing message), as the program
  // sends them.
  const texts = { caption: [], credit: [] };
  const stageWords = {};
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
    thumbnails: new Uint8Array(0),
    keys: [],
    end: 0,
    clock: { t: 0, ms: 0, held: true },
  };
  const demoTime = () => {
    const c = run.clock;
    const t = c.held || run.ended ? c.t : c.t + ((performance.now() - c.ms) / 1000) * (run.speed ?? 1);
    return Math.min(t, run.end || t);
  };
  const paused = () => run.clock.held || run.ended;
  Object.assign(codedemo, { runs: 0, now: demoTime, run });

  // The line for the run under way (set for a touch screen below).
  let normalHint = hint.textContent;
  Object.assign(page, {
    // Timers count whole milliseconds: rounded down, a sleep would end just
    // short of its time, and the few microseconds left would cost a second
    // timer, which browsers hold back to 4 ms. A sleep for ever (paused,
    // hidden, ended) sets no timer: only the viewer ends it.
    sleep(ms) {
      return new Promise((resolve) => {
        const timer = Number.isFinite(ms) ? setTimeout(done, Math.ceil(ms)) : undefined;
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
    text(kind, n, text) {
      if (kind in texts) texts[kind][n] = text;
      else stageWords[kind] = text;
    },
    // A refusal of what the viewer asked for while the demo plays: said,
    // and the run goes on.
    notice(line) {
      console.error(line);
      hint.textContent = line;
      hint.classList.add("notice");
      stirred();
      clearTimeout(noticeTimer);
      noticeTimer = setTimeout(() => {
        hint.classList.remove("notice");
        hint.textContent = run.ended && !run.loop ? endedHint() : normalHint;
      }, 6000);
    },
    runBegins(seed, startTimeOfDay, startAt, loop, fresh) {
      Object.assign(run, { seed, startAt, loop, ended: false, fresh: true });
      run.clock = { t: startAt, ms: performance.now(), held: true };
      Object.assign(codedemo, { seed, startTimeOfDay, done: false, status: null, trace: "" });
      codedemo.runs += 1;
      document.body.classList.add("player");
      document.body.classList.remove("ended");
      if (!hint.classList.contains("notice")) hint.textContent = normalHint;
      // A new run from its start has no moment yet: the address says so
      // (its seed is the address's own, or none was given).
      if (fresh && startAt === 0) dropMoment();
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
      animate();
      mediaState();
    },
    timeline(triples, pictures, keys, end, refreshHz, thumbnails) {
      run.marks = [];
      for (let i = 0; i < triples.length; i += 3)
        run.marks.push({ kind: marks[triples[i]], n: triples[i + 1], t: triples[i + 2] });
      Object.assign(run, { pictures, keys, end, refreshHz, thumbnails });
      codedemo.timeline = { marks: run.marks, pictures: Array.from(pictures), keys: Array.from(keys), end };
      buildTrack();
    },
    mark(kind, n) {
      announce(words(marks[kind], n));
    },
  });
  let noticeTimer;

  const endedHint = () =>
    touch ? "The demo has ended · tap to play it again" : "The demo has ended · any key or click plays it again";
  const shownFinished = page.finished;
  page.finished = (status, runMs) => {
    if (run.seed === null || hint.className === "refused") return shownFinished(status, runMs);
    run.ended = true;
    run.clock = { t: run.end, ms: performance.now(), held: true };
    codedemo.status = status;
    codedemo.done = true;
    if (!run.loop) {
      if (!hint.classList.contains("notice")) hint.textContent = endedHint();
      document.body.classList.add("ended");
      stirred();
    }
    draw();
    mediaState();
  };

  // The program reads the moment from the address itself, by its own rule.
  addEventListener("hashchange", () => viewerActed(Kind.address));

  // The fragment without its moment, its other items as they were; the
  // change is no hash change (the program is not asked to seek).
  function dropMoment() {
    const items = location.hash.slice(1).split("&").filter((item) => item && !/^t(=|$)/.test(item));
    const url = new URL(location.href);
    url.hash = items.join("&");
    if (url.href !== location.href) history.replaceState(history.state, "", url.href.replace(/#$/, ""));
  }

  // What the trace names, as words: a caption's or credit's own text, what
  // a stage shows throughout, else the stage's name.
  function words(kind, n) {
    return kind in texts ? texts[kind][n] : stageWords[kind] ?? stageLabels[kind];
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
  const main = document.querySelector("main");
  const live = document.createElement("div");
  live.id = "live";
  live.className = "unseen";
  live.setAttribute("aria-live", "polite");
  live.setAttribute("role", "status");
  main.append(live);
  function announce(text) {
    if (text && live.textContent !== text) live.textContent = text;
  }

  // The bar, right after the picture: Tab from the picture comes to it
  // first. It has room for more controls (the row wraps on a narrow one).
  const bar = document.createElement("div");
  bar.id = "bar";
  bar.setAttribute("role", "group");
  bar.setAttribute("aria-label", "Player");
  bar.innerHTML = `
    <button type="button" id="play" aria-label="Pause" title="Pause (Space)">❚❚</button>
    <button type="button" id="back" class="step" aria-label="One picture back" title="One picture back (←)">◀︎❙</button>
    <button type="button" id="forward" class="step" aria-label="One picture forward" title="One picture forward (→)">❙▶︎</button>
    <div id="track" role="slider" tabindex="0" aria-label="Moment of the demo" aria-valuemin="0">
      <div id="stages"></div><div id="ticks"></div><div id="head"></div>
    </div>
    <span id="time">0.0 s</span>
    <button type="button" id="link" title="Copies a link that plays from this moment">Copy link</button>
    <button type="button" id="embed" title="The HTML that shows this page in another">Embed</button>
    <div id="preview" aria-hidden="true" hidden><canvas width="160" height="100"></canvas><span></span></div>
    <div id="share" role="dialog" aria-labelledby="share-label" hidden>
      <label id="share-label" for="share-text">Link</label>
      <textarea id="share-text" readonly rows="3" spellcheck="false"></textarea>
      <button type="button" id="share-close">Close</button>
    </div>`;
  canvas.after(bar);
  const $ = (id) => document.getElementById(id);
  const track = $("track");

  // The stages as bands, each with its name, or its initial where the name
  // does not fit (the whole name is its title); none for a stage of no
  // length.
  function buildTrack() {
    const end = run.end || 1;
    const stages = run.marks.filter((m) => !(m.kind in texts));
    $("stages").replaceChildren(
      ...stages.flatMap((m, i) => {
        const until = i + 1 < stages.length ? stages[i + 1].t : end;
        if (until <= m.t) return [];
        const part = document.createElement("div");
        part.className = `stage ${m.kind}`;
        part.style.left = `${(100 * m.t) / end}%`;
        part.style.width = `${(100 * (until - m.t)) / end}%`;
        part.title = stageLabels[m.kind];
        return [part];
      }),
    );
    labelBands();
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
  function labelBands() {
    for (const part of $("stages").children) {
      const name = part.title;
      part.textContent = name;
      if (part.scrollWidth > part.clientWidth) part.textContent = name[0];
      if (part.scrollWidth > part.clientWidth) part.textContent = "";
    }
  }

  const seconds = (t) => `${t.toFixed(1)} s`;
  function draw() {
    const t = demoTime();
    const end = run.end || 1;
    $("head").style.left = `${Math.min(100, (100 * t) / end)}%`;
    $("time").textContent = `${seconds(t)} / ${seconds(run.end)}`;
    track.setAttribute("aria-valuenow", t.toFixed(1));
    track.setAttribute("aria-valuetext", `${seconds(t)} of ${seconds(run.end)}`);
    const play = $("play");
    play.textContent = run.ended ? "↻" : paused() ? "▶︎" : "❚❚";
    const action = run.ended ? "Play again" : paused() ? "Play" : "Pause";
    play.setAttribute("aria-label", action);
    play.title = `${action} (Space)`;
  }
  // The moment moves on the bar only while it is seen and the clock moves:
  // a paused, hidden, ended or faded player asks for no frame.
  let frameAsked = false;
  const moving = () => !document.body.classList.contains("idle") && !paused() && !document.hidden;
  function animate() {
    if (frameAsked || !moving()) return;
    frameAsked = true;
    requestAnimationFrame(() => {
      frameAsked = false;
      if (!moving()) return;
      draw();
      animate();
    });
  }

  // A seek goes to the moment; a step to the next or the previous picture,
  // half a refresh past its own, where no other picture can have come yet.
  // A step while the demo plays pauses it first, as a video player's does.
  const seek = (t) => viewerActed(Kind.seek, Math.max(0, Math.min(t, run.end)));
  const pictureIndexAt = (t) => {
    let lo = 0;
    let hi = run.pictures.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (run.pictures[mid] < t) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1; // the last picture shown before t; -1 for none
  };
  function step(by) {
    if (!paused()) viewerActed(Kind.toggle);
    const target = pictureIndexAt(demoTime()) + by;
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
  // The picture at a moment of the track, small, from the run's headless
  // pre-run (player_main.cpp's thumbnails: two colour values a byte, then
  // the 16 colours).
  const preview = $("preview");
  const thumbnail = preview.querySelector("canvas").getContext("2d", { alpha: false });
  const thumbnailImage = thumbnail.createImageData(160, 100);
  const thumbnailBytes = (160 * 100) / 2 + 48;
  function showPreview(x) {
    const t = momentAt(x);
    const n = pictureIndexAt(t);
    const rgba = thumbnailImage.data;
    if (n < 0 || (n + 1) * thumbnailBytes > run.thumbnails.length) {
      rgba.fill(0);
      for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
    } else {
      const bytes = run.thumbnails.subarray(n * thumbnailBytes, (n + 1) * thumbnailBytes);
      const colours = 8000;
      for (let i = 0; i < 16000; i++) {
        const value = i & 1 ? bytes[i >> 1] & 15 : bytes[i >> 1] >> 4;
        const c = colours + 3 * value;
        rgba[4 * i] = bytes[c];
        rgba[4 * i + 1] = bytes[c + 1];
        rgba[4 * i + 2] = bytes[c + 2];
        rgba[4 * i + 3] = 255;
      }
    }
    thumbnail.putImageData(thumbnailImage, 0, 0);
    preview.querySelector("span").textContent = seconds(t);
    preview.hidden = false;
    const r = track.getBoundingClientRect();
    const b = bar.getBoundingClientRect();
    const half = preview.offsetWidth / 2;
    const left = Math.max(r.left + half, Math.min(x, r.right - half)) - b.left;
    preview.style.left = `${left}px`;
    // Above the bar, whose other row (on a narrow page) it would cover.
    preview.style.bottom = `${b.height + 6}px`;
    codedemo.preview = { t, picture: n + 1 };
  }
  const hidePreview = () => (preview.hidden = true);

  track.addEventListener("pointerdown", (event) => {
    track.setPointerCapture(event.pointerId);
    seek(momentAt(event.clientX));
    showPreview(event.clientX);
  });
  track.addEventListener("pointermove", (event) => {
    if (track.hasPointerCapture(event.pointerId)) seek(momentAt(event.clientX));
    showPreview(event.clientX);
  });
  track.addEventListener("pointerleave", hidePreview);
  track.addEventListener("pointerup", (event) => {
    if (event.pointerType !== "mouse") hidePreview();
  });
  track.addEventListener("pointercancel", hidePreview);
  $("play").addEventListener("click", playOrPause);
  $("back").addEventListener("click", () => step(-1));
  $("forward").addEventListener("click", () => step(1));
  $("link").addEventListener("click", copyLink);
  $("embed").addEventListener("click", () => share("embed"));
  $("share-close").addEventListener("click", closeShare);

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
  const attribute = (text) => text.replace(/&/g, "&amp;").replace(/"/g, "&quot;");
  const embedSnippet = () =>
    `<iframe src="${attribute(location.href)}" width="640" height="480" title="codedemo" ` +
    `allow="fullscreen; clipboard-write"></iframe>`;
  codedemo.embedSnippet = embedSnippet;

  // The clipboard, where the page may write it; else the text selected in
  // a field of its own, for the viewer to copy (a frame without
  // clipboard-write, a browser that asks first). The address bar is left
  // as it is.
  let shareOpener = null;
  async function share(what) {
    const text = what === "embed" ? embedSnippet() : linkHere();
    const button = $(what === "embed" ? "embed" : "link");
    let copied = false;
    try {
      await navigator.clipboard.writeText(text);
      copied = true;
    } catch {
      copied = false;
    }
    const field = $("share-text");
    if (!copied || what === "embed") {
      shareOpener = button;
      $("share-label").textContent = copied
        ? what === "embed" ? "Copied: the HTML that shows this page in yours" : "Copied: the link to this moment"
        : `${what === "embed" ? "The HTML that shows this page in yours" : "The link to this moment"}: ` +
          `${touch ? "copy it" : "Ctrl+C copies it"}`;
      field.value = text;
      $("share").hidden = false;
      field.focus();
      field.select();
      if (!copied) copied = document.execCommand?.("copy") ?? false;
    }
    codedemo.shared = { what, text, copied };
    if (copied) {
      button.textContent = what === "embed" ? "Copied" : "Link copied";
      setTimeout(() => (button.textContent = what === "embed" ? "Embed" : "Copy link"), 2000);
    }
  }
  function copyLink() {
    return share("link");
  }
  function closeShare() {
    if ($("share").hidden) return false;
    $("share").hidden = true;
    (shareOpener ?? canvas).focus();
    return true;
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
  bar.addEventListener("focusin", stirred);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else root.requestFullscreen().catch(() => {});
  }

  // Two kinds of keys, as a video player on a page with a game has them:
  // on the picture (or the page) they are the demo's; on a control, the
  // control's, and never the demo's. Tab goes to the controls, Escape back
  // to the picture.
  const modifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super",
    "Hyper", "CapsLock", "NumLock", "ScrollLock", "Fn", "FnLock", "Symbol", "SymbolLock"]);
  const onControl = (target) => target instanceof Element && (bar.contains(target) || target === full);
  function controlKey(event) {
    const onTrack = event.target === track;
    const stepping = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -1, ArrowUp: 1 }[event.key];
    const jump = { PageDown: -5, PageUp: 5 }[event.key];
    if (event.key === "Escape") {
      if (!closeShare()) canvas.focus();
    } else if (event.target === $("share-text")) {
      return; // the field's own keys: selecting, copying
    } else if (stepping !== undefined && onTrack) {
      if (paused()) step(stepping);
      else seek(demoTime() + 5 * stepping);
    } else if (stepping !== undefined && paused() && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
      step(stepping);
    } else if (jump !== undefined && onTrack) {
      seek(demoTime() + jump);
    } else if (event.key === "Home" || event.key === "End") {
      seek(event.key === "Home" ? 0 : run.end);
    } else if (onTrack && (event.key === " " || event.key === "Enter")) {
      playOrPause();
    } else {
      return; // a button's Space and Enter, Tab, the browser's own
    }
    event.preventDefault();
  }
  addEventListener("keydown", (event) => {
    if (modifiers.has(event.key)) return;
    if (event.key === "F11" || (event.key === "Enter" && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (onControl(event.target)) return controlKey(event);
    // To the controls, which show.
    if (event.key === "Tab") return stirred();
    if (event.repeat) return;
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
  // tell it from (full screen has its button, F11 and Alt+Enter). It puts
  // the keys back on the picture.
  addEventListener("click", (event) => {
    if (event.target === full || bar.contains(event.target)) return;
    if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
    viewerActed(Kind.key);
  });
  full.addEventListener("click", toggleFullscreen);

  document.addEventListener("visibilitychange", () => {
    viewerActed(document.hidden ? Kind.hidden : Kind.shown);
    mediaState();
    animate();
  });

  // The bar, the button and the line show on a movement of the mouse, a
  // touch or a key that goes to the controls, and fade out while it rests.
  let idleTimer = null;
  function stirred() {
    document.body.classList.remove("idle");
    draw();
    animate();
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      // A control reached by the keyboard keeps the bar up; one clicked does not.
      if (!document.body.classList.contains("ended") && !bar.querySelector(":focus-visible") &&
          $("share").hidden && !hint.classList.contains("notice"))
        document.body.classList.add("idle");
    }, 3000);
  }
  addEventListener("mousemove", stirred);
  addEventListener("pointerdown", stirred);
  if (touch) {
    document.body.classList.add("touch");
    hint.textContent = normalHint = "A tap skips ahead · the bar below pauses and seeks";
  }

  // The line above the bar, whatever their heights (the bar's row wraps on
  // a narrow page): both are measured as they change, which costs no timer.
  new ResizeObserver(() => {
    root.style.setProperty("--bar-height", `${bar.offsetHeight}px`);
    root.style.setProperty("--hint-height", `${hint.offsetHeight}px`);
    labelBands();
  }).observe(bar);
  new ResizeObserver(() => root.style.setProperty("--hint-height", `${hint.offsetHeight}px`)).observe(hint);

  // The platform's media controls (keyboard media keys, a phone's lock
  // screen): the demo's name and icon, play and pause, seeking, and the
  // stages as the tracks to go to.
  const media = navigator.mediaSession;
  function stageStarts() {
    return run.marks.filter((m) => !(m.kind in texts)).map((m) => m.t).filter((t, i, all) => all.indexOf(t) === i);
  }
  function previousStage() {
    const t = demoTime();
    // As a player's previous track: the stage's start, or the one before
    // it within a second of that.
    const starts = stageStarts().filter((s) => s < t - 1);
    seek(starts.length > 0 ? starts.at(-1) : 0);
  }
  function nextStage() {
    const t = demoTime();
    const next = stageStarts().find((s) => s > t + 0.001);
    if (next !== undefined) seek(next);
  }
  const mediaActions = {
    play: () => paused() && playOrPause(),
    pause: () => !paused() && playOrPause(),
    seekto: (details) => seek(details.seekTime),
    seekbackward: (details) => seek(demoTime() - (details.seekOffset ?? 5)),
    seekforward: (details) => seek(demoTime() + (details.seekOffset ?? 5)),
    previoustrack: previousStage,
    nexttrack: nextStage,
  };
  function mediaState() {
    if (!media) return;
    media.playbackState = run.seed === null ? "none" : paused() || document.hidden ? "paused" : "playing";
    if (run.end > 0 && media.setPositionState)
      try {
        media.setPositionState({ duration: run.end, position: Math.min(demoTime(), run.end), playbackRate: 1 });
      } catch {
        // A browser that takes no position state.
      }
  }
  if (media) {
    const artwork = [...document.querySelectorAll('link[rel="icon"][sizes], link[rel="apple-touch-icon"][sizes]')]
      .map((l) => ({ src: l.href, sizes: l.getAttribute("sizes"), type: "image/png" }));
    if (typeof MediaMetadata === "function")
      media.metadata = new MediaMetadata({ title: "codedemo", artist: "a self-running 16-colour VGA demo", artwork });
    for (const [action, handler] of Object.entries(mediaActions))
      try {
        media.setActionHandler(action, handler);
      } catch {
        // An action this browser does not know.
      }
  }

  // The site kept for offline play and installing (sw.js); not for the
  // single file, which has no manifest and is opened from the disk.
  if ("serviceWorker" in navigator && document.querySelector('link[rel="manifest"]'))
    addEventListener("load", () => navigator.serviceWorker.register("sw.js").catch(() => {}));

  stirred();
})();
