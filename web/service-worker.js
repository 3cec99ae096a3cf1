// Keeps the app's own files so that it starts again without a network. The page and its program
// are asked of the network first (a new build is taken as soon as it is there) and come from the
// cache when there is no network; uploads and lookups always go to the network.
// The page registers it with the program it runs (?program=snowy-threads where it is cross-origin
// isolated, else snowy): only that program's files are fetched ahead.
const CACHE = 'snowy-app-v1';
const PROGRAMS = {
  'snowy': ['snowy.js', 'snowy.wasm', 'snowy.data'],
  'snowy-threads': ['snowy-threads.js', 'snowy-threads.wasm', 'snowy-threads.data', 'snowy-threads.worker.js'],
};
const PROGRAM = PROGRAMS[new URL(location.href).searchParams.get('program')] || PROGRAMS['snowy'];
const FILES = ['./', 'index.html', 'snowy-more.json', 'snowy-more.data', 'manifest.webmanifest'].concat(PROGRAM);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== location.origin) return;
  if (!url.pathname.startsWith(new URL('./', self.registration.scope).pathname)) return;
  event.respondWith(fetch(event.request).then((reply) => {
    if (reply.ok) {
      const copy = reply.clone();
      caches.open(CACHE).then((cache) => cache.put(event.request, copy));
    }
    return reply;
  }).catch(() => caches.match(event.request)));
});
