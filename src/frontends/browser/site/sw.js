// Keeps the site, so that once opened it plays again with no network and
// can be installed. pack_site.py writes in the build (a digest of the
// site's files) and the files: a new build is a new cache, and the old one
// goes when it takes over.
"use strict";
const build = "source";
const files = ["./"];
const cache = `codedemo-${build}`;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(cache)
      .then((c) => c.addAll(files.map((f) => new Request(f, { cache: "reload" }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("codedemo-") && n !== cache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The site's own files from the cache, whatever the page's parameters
// (?seed=7 is index.html); anything else from the network.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  event.respondWith(
    caches.open(cache).then(async (c) => (await c.match(request, { ignoreSearch: true })) ?? fetch(request)),
  );
});
