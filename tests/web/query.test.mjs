// The page's query against the program's own refusals, in Debian's chromium:
// the line on the page is the program's whole line, control characters
// quoted, and nothing runs.
//
//   CODEDEMO_BINARY=build/codedemo CODEDEMO_WEB_SITE=build-web/site node --test tests/web/query.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { binary, served, site } from "./harness.mjs";

const session = served(site);

// The program's line for the same options, or the line itself where the
// command line cannot carry it (a NUL) or takes it (the page's own rules).
const programLine = (args) => spawnSync(binary, args).stderr.toString().trim();

test("the page refuses as the program does, with the whole line", { timeout: 120000 }, async () => {
  const cases = [
    ["?headless=0", programLine(["--headless=0"])],
    ["?headless=false&seed=1", programLine(["--headless=false", "--seed=1"])],
    ["?headless&headless", programLine(["--headless", "--headless"])],
    ["?seed=1%0A2", programLine(["--seed", "1\n2"])],
    ["?seed=%00", "codedemo: --seed: ''$'\\000' is not a whole number from 0 to 4294967295 (see --help)"],
    ["?work-cost=20", "codedemo: --work-cost needs --headless (see --help)"],
    ["?headless&keys=1&keys=2", "codedemo: --keys is given more than once (see --help)"],
  ];
  for (const [query, line] of cases) {
    assert.doesNotMatch(line, /\n/, query);
    const page = await session.browser.newPage();
    await page.goto(`${session.origin}/${query}`);
    await page.waitForFunction(() => codedemo.done, { timeout: 30000 });
    const shown = await page.evaluate(() => ({
      status: codedemo.status,
      trace: codedemo.trace,
      hint: document.querySelector("#hint").textContent,
    }));
    assert.equal(shown.status, 2, query);
    assert.equal(shown.trace, "", query);
    assert.equal(shown.hint, line, query);
    await page.close();
  }
});
