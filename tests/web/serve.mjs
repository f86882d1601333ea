// What the browser tests and the benchmark share: the site served by a
// plain static server on a free local port, and Debian's chromium and
// firefox-esr.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import puppeteer from "puppeteer-core";

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Resolves to { origin, close }.
export async function serveFolder(folder) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const file = join(folder, path === "/" ? "index.html" : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  // Closed, it takes no request more, not even on a connection kept open.
  const close = () => {
    server.close();
    server.closeAllConnections();
  };
  return { origin: `http://127.0.0.1:${server.address().port}`, close };
}

// CODEDEMO_CHROMIUM, or chromium on the PATH; the sandbox is left out only
// where chromium cannot have it (as root).
export function launchChromium() {
  const executablePath =
    process.env.CODEDEMO_CHROMIUM ??
    execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const args = ["--disable-gpu", "--mute-audio"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath, headless: true, args });
}

// CODEDEMO_FIREFOX, or firefox-esr on the PATH, driven through WebDriver
// BiDi; null where there is none.
export function launchFirefox() {
  let executablePath = process.env.CODEDEMO_FIREFOX;
  if (!executablePath) {
    try {
      executablePath = execFileSync("sh", ["-c", "command -v firefox-esr"]).toString().trim();
    } catch {
      return null;
    }
  }
  return puppeteer.launch({ browser: "firefox", executablePath, headless: true, protocol: "webDriverBiDi" });
}
