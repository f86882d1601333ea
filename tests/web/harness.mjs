// What every browser test file shares: the tree's paths (as the environment
// overrides them), a scratch folder, and a folder served with chromium
// launched once per file. Importing it starts nothing.
import { before, after } from "node:test";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveFolder } from "./serve.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const binary = resolve(root, process.env.CODEDEMO_BINARY ?? "build/codedemo");
export const webBuild = resolve(root, process.env.CODEDEMO_WEB_BUILD ?? "build-web");
export const site = resolve(root, process.env.CODEDEMO_WEB_SITE ?? join(webBuild, "site"));

// A fresh folder for the file's tests, removed after them.
export function scratchFolder(name) {
  const folder = mkdtempSync(join(tmpdir(), `codedemo-${name}-`));
  after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The folder served and chromium launched before the file's tests, both
// closed after them: { origin, browser } once they are up.
export function served(folder) {
  const session = { origin: null, browser: null };
  let server;
  before(async () => {
    server = await serveFolder(folder);
    session.origin = server.origin;
    session.browser = await launchChromium();
  });
  after(async () => {
    await session.browser?.close();
    server?.close();
  });
  return session;
}
