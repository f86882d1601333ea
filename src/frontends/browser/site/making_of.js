// How it's drawn: the bar's control for the making-of view (the pages, the
// palette and the drawing calls beside the picture), F9 to switch, "." and
// "," (and two buttons) to step one display operation while paused in it,
// and the speed: 0.25x, 0.5x, 1x and 2x. The program draws the view; the
// page only shows it, and keeps `codedemo.view` ("pages" or "picture"),
// `codedemo.operation` (the operation stepped to, named as the stage calls
// it, "" when none) and `codedemo.speed` for automation.
"use strict";
(() => {
  const page = window.codedemoPage;
  const codedemo = window.codedemo;
  const canvas = document.getElementById("screen");
  const $ = (id) => document.getElementById(id);
  const Kind = page.Kind;
  Object.assign(codedemo, { view: "picture", operation: "", speed: 1 });

  // The view at its own size; the plain picture back at 320x200.
  const plainShow = page.show;
  let viewImage = null;
  page.showView = (rgb, width, height) => {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      viewImage = null;
    }
    viewImage ??= page.drawing().createImageData(width, height);
    page.paint(rgb, viewImage);
    document.body.classList.add("making-of");
    if (codedemo.firstPictureMs === undefined) codedemo.firstPictureMs = performance.now();
  };
  page.show = (rgb) => {
    if (canvas.width !== 320 || canvas.height !== 200) {
      canvas.width = 320;
      canvas.height = 200;
    }
    document.body.classList.remove("making-of");
    plainShow.call(page, rgb);
  };
  page.view = (makingOf, operation, speed) => {
    Object.assign(codedemo, { view: makingOf ? "pages" : "picture", operation, speed });
    codedemo.run.speed = speed;
    document.body.classList.toggle("stepping", operation !== "");
    $("how").setAttribute("aria-pressed", String(makingOf));
    $("call").textContent = operation;
    for (const button of document.querySelectorAll("#speeds button"))
      button.setAttribute("aria-pressed", String(Number(button.dataset.speed) === speed));
  };

  // The controls, in the bar after its own.
  const controls = document.createElement("span");
  controls.id = "making";
  controls.innerHTML = `
    <button type="button" id="how" aria-pressed="false" title="The pages, the palette and the drawing calls beside the picture (F9)">How it's drawn</button>
    <button type="button" id="call-back" class="call-step" aria-label="One drawing call back" title="One drawing call back (,)">◀︎ call</button>
    <button type="button" id="call-on" class="call-step" aria-label="One drawing call on" title="One drawing call on (.)">call ▶︎</button>
    <span id="call" aria-live="polite"></span>
    <a id="explained" href="how-it-is-drawn.html" target="_blank" rel="noopener">explained</a>
    <span id="speeds" role="group" aria-label="Speed">
      <button type="button" data-speed="0.25">0.25x</button><button type="button" data-speed="0.5">0.5x</button><button type="button" data-speed="1" aria-pressed="true">1x</button><button type="button" data-speed="2">2x</button>
    </span>`;
  $("bar").insertBefore(controls, $("again"));
  $("how").addEventListener("click", () => page.act(Kind.view));
  $("call-back").addEventListener("click", () => page.act(Kind.stepBack));
  $("call-on").addEventListener("click", () => page.act(Kind.stepForward));
  for (const button of document.querySelectorAll("#speeds button"))
    button.addEventListener("click", () => page.act(Kind.speed, Number(button.dataset.speed)));

  // Before the page's own keys: F9 always, the steps while paused in the
  // view (otherwise "." and "," are keys like any other).
  const steps = { ".": Kind.stepForward, ",": Kind.stepBack };
  addEventListener(
    "keydown",
    (event) => {
      if (event.repeat) return;
      const run = codedemo.run;
      let kind;
      if (event.key === "F9") kind = Kind.view;
      else if (event.key in steps && codedemo.view === "pages" && run.clock.held && !run.ended)
        kind = steps[event.key];
      if (kind === undefined) return;
      event.preventDefault();
      event.stopPropagation();
      page.act(kind);
    },
    true,
  );
})();
