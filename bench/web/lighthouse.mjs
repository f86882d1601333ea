// Lighthouse's scores (performance, accessibility, best practices, SEO) for
// the site's page and for the single file, each served by a plain static
// server (no compression) from this machine and opened in Debian's
// chromium, as a desktop and as a phone (Lighthouse's own simulated
// throttling). Prints one line per page and form factor, with the paint
// figures, and each audit that fell short below it.
//
//   node bench/web/lighthouse.mjs SITE_DIR [SINGLE_HTML]
// Lighthouse is one of the browser tests' packages (tests/web's lockfile).
import lighthouse from "../../tests/web/node_modules/lighthouse/core/index.js";
import desktopConfig from "../../tests/web/node_modules/lighthouse/core/config/desktop-config.js";
import { basename, dirname, resolve } from "node:path";
import { launchChromium, serveFolder } from "../../tests/web/serve.mjs";

const site = resolve(process.argv[2] ?? "build-web/site");
const single = resolve(process.argv[3] ?? resolve(site, "../codedemo.html"));
const categories = ["performance", "accessibility", "best-practices", "seo"];
const pages = [
  ["site", site, ""],
  ["single", dirname(single), basename(single)],
];
const browser = await launchChromium();
let short = false;
try {
  for (const [form, folder, path] of pages) {
    const server = await serveFolder(folder);
    for (const [name, config] of [["desktop", desktopConfig], ["mobile", undefined]]) {
      const page = await browser.newPage();
      const { lhr } = await lighthouse(
        `${server.origin}/${path}`,
        { onlyCategories: categories, logLevel: "error", output: "json" },
        config,
        page,
      );
      await page.close();
      const scores = categories.map((c) => Math.round(lhr.categories[c].score * 100));
      const ms = (id) => `${(lhr.audits[id].numericValue / 1000).toFixed(2)} s`;
      console.log(
        `lighthouse ${form} ${name}: ${categories.map((c, i) => `${c} ${scores[i]}`).join(", ")}` +
          ` (first paint ${ms("first-contentful-paint")}, largest ${ms("largest-contentful-paint")},` +
          ` blocking ${lhr.audits["total-blocking-time"].numericValue.toFixed(0)} ms)`,
      );
      short ||= scores.slice(1).some((s) => s < 100) || scores[0] < 95;
      for (const c of categories)
        for (const ref of lhr.categories[c].auditRefs) {
          const audit = lhr.audits[ref.id];
          if (ref.weight > 0 && audit.score !== null && audit.score < 1 && c !== "performance") {
            console.log(`  ${c}: ${audit.id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ""}`);
            for (const item of audit.details?.items ?? []) if (item.node) console.log(`    ${item.node.snippet}`);
          }
        }
    }
    server.close();
  }
} finally {
  await browser.close();
}
process.exitCode = short ? 1 : 0;
