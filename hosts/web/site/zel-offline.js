// The site's service worker: after one visit every file of the site comes from a cache, so the
// page opens and works with the network off. The build writes the file list below with the
// SHA-256 of each file; the cache of a build is named by them, and a file is taken into it only
// when its bytes match, so a new build (a new list, so a new worker) takes effect on the next load
// and a host serving a file of another build leaves the old cache in use. The timelapse's own
// program is more than the page itself, and most visits never make one: it is taken into the
// cache the first time a timelapse is made, so a first visit costs only the page.
'use strict';

const siteFiles = {};  // the build replaces this line: name -> SHA-256 in hex
const onFirstUse = new Set(['zel-timelapse-worker.js', 'zel-timelapse.js', 'zel-timelapse.wasm']);

const cacheName = 'zel-' + Object.keys(siteFiles).sort().map((name) => siteFiles[name].slice(0, 8)).join('');
const scope = new URL(self.registration.scope);

async function hexDigest(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Takes a file of the site into the cache when its bytes are this build's; says whether it did.
async function cacheIfOfThisBuild(cache, name, response) {
  if (!response.ok || (await hexDigest(await response.clone().arrayBuffer())) !== siteFiles[name]) return false;
  await cache.put(new URL(name, scope), response);
  return true;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    for (const name of Object.keys(siteFiles)) {
      if (onFirstUse.has(name)) continue;
      const response = await fetch(new URL(name, scope), { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      if (!(await cacheIfOfThisBuild(cache, name, response))) throw new Error(`${name} is not the file of this build`);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('zel-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The cache of this build, opened once for all the fetches the worker answers while it runs.
let siteCache = null;
const openSiteCache = () => siteCache || (siteCache = caches.open(cacheName));

// The site's own files from the cache at once, without asking the network (the page for any
// address of the folder, whatever its query); anything else from the network. A file taken on
// first use comes from the network the first time and is kept when its bytes are this build's.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!Object.hasOwn(siteFiles, name)) return;
  event.respondWith((async () => {
    const cache = await openSiteCache();
    const cached = await cache.match(new URL(name, scope));
    if (cached) return cached;
    const response = await fetch(event.request);
    if (onFirstUse.has(name)) await cacheIfOfThisBuild(cache, name, response.clone());
    return response;
  })());
});
