// Lighthouse's accessibility, best-practices and SEO scores for the site,
// served from this machine and opened in Debian's chromium, as a desktop
// and as a phone. Prints one line per form factor, and each audit that
// fell short below it.
//
//   node bench/web/lighthouse.mjs SITE_DIR
// Lighthouse is one of the browser tests' packages (tests/web's lockfile).
import lighthouse from "../../tests/web/node_modules/lighthouse/core/index.js";
import desktopConfig from "../../tests/web/node_modules/lighthouse/core/config/desktop-config.js";
import { resolve } from "node:path";
import { launchChromium, serveFolder } from "../../tests/web/serve.mjs";

const site = resolve(process.argv[2] ?? "build-web/site");
const categories = ["accessibility", "best-practices", "seo"];
const server = await serveFolder(site);
const browser = await launchChromium();
let short = false;
try {
  for (const [name, config] of [["desktop", desktopConfig], ["mobile", undefined]]) {
    const page = await browser.newPage();
    const { lhr } = await lighthouse(
      `${server.origin}/`,
      { onlyCategories: categories, logLevel: "error", output: "json" },
      config,
      page,
    );
    await page.close();
    const scores = categories.map((c) => Math.round(lhr.categories[c].score * 100));
    console.log(`lighthouse ${name}: ${categories.map((c, i) => `${c} ${scores[i]}`).join(", ")}`);
    short ||= scores.some((s) => s < 100);
    for (const c of categories)
      for (const ref of lhr.categories[c].auditRefs) {
        const audit = lhr.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          console.log(`  ${c}: ${audit.id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ""}`);
          for (const item of audit.details?.items ?? []) if (item.node) console.log(`    ${item.node.snippet}`);
        }
      }
  }
} finally {
  await browser.close();
  server.close();
}
process.exitCode = short ? 1 : 0;
