// The app's speed and download in Debian's headless chromium: the bytes the network carried up to
// the first screen (and until the page is quiet), the start-up time to the first screen, the home
// screen's and the AR scan screen's frame times, the sheet detector's time on a camera picture,
// and the frame that ends with the capture. Figures are printed as a table (and one JSON line);
// nothing is asserted. scripts/web-bench.sh runs it on one core.
//
//   node bench/web/web_bench.js --server BUILD/serve_app --app BUILD-WEB/app --camera SHEET.y4m
//        [--views phone,desktop] [--seconds 3] [--runs 20] [--accept-encoding gzip]
// --accept-encoding replaces the page's Accept-Encoding (e.g. "gzip": a browser without brotli).
'use strict';
const {sleep, option, startServer} = require('../../tests/web/browser/page_tools.js');
const path = require('path');
const {Chromium} = require('../../tests/web/browser/chromium.js');

const views = {
  phone: {width: 390, height: 844, scale: 3, mobile: true, label: 'phone 390x844 @3'},
  desktop: {width: 390, height: 844, scale: 1, mobile: false, label: 'desktop 390x844 @1'},
};

// Where the app's buttons are, as fractions of the page (as in the browser road test).
const at = {start: [0.5, 0.763], upload: [0.5, 0.514], shutter: [0.5, 0.823]};

// Put into the page before its own scripts: console lines are stamped with the frame they came
// in, and the time of the first screen is kept (performance.now(): from the navigation's start).
const pageProbe = `(() => {
  const b = window.__bench = {frame: 0, start: 0, frames: [], lines: [], firstScene: -1, recording: false};
  for (const name of ['log', 'info', 'warn', 'error']) {
    const original = console[name];
    console[name] = function(...args) {
      const text = args.join(' ');
      if (b.firstScene < 0 && text.includes('web: scene')) b.firstScene = performance.now();
      if (b.recording) b.lines.push([b.frame, text]);
      return original.apply(console, args);
    };
  }
})();`;

function quantiles(values) {
  const v = values.slice().sort((a, b) => a - b);
  const q = (p) => v.length ? v[Math.min(v.length - 1, Math.floor(p * v.length))] : NaN;
  return {n: v.length, median: q(0.5), p95: q(0.95)};
}

// Every request of the page and of its service worker (which fetches the files it keeps): its
// file, the encoding it came in, the bytes on the wire.
class Traffic {
  constructor(browser) {
    this.requests = new Map();
    this.finishedBytes = 0;
    this.atFirstScreen = null;
    this.lastActivity = Date.now();
    this.pageSession = null;
    this.workerSessions = new Set();
    browser.on((m) => {
      const p = m.params || {};
      if (m.method === 'Target.attachedToTarget') {
        // Auto-attached targets wait until told to run: the worker's network is watched first.
        const session = p.sessionId;
        const run = () => browser.send('Runtime.runIfWaitingForDebugger', {}, session).catch(() => {});
        if (p.targetInfo.type === 'service_worker') {
          this.workerSessions.add(session);
          browser.send('Network.enable', {}, session).then(run, run);
        } else if (p.waitingForDebugger) {
          run();
        }
        return;
      }
      if (m.sessionId !== this.pageSession && !this.workerSessions.has(m.sessionId)) return;
      const worker = m.sessionId !== this.pageSession;
      if (m.method === 'Network.requestWillBeSent') {
        this.requests.set(m.sessionId + p.requestId, {url: p.request.url, encoding: '', bytes: 0,
                                                      done: false, worker, beforeFirstScreen: false});
        this.lastActivity = Date.now();
      } else if (m.method === 'Network.responseReceived') {
        const r = this.requests.get(m.sessionId + p.requestId);
        if (r) {
          const h = p.response.headers || {};
          r.encoding = h['content-encoding'] || h['Content-Encoding'] || '';
          r.status = p.response.status;
          r.fromCache = p.response.fromDiskCache || p.response.fromServiceWorker;
        }
      } else if (m.method === 'Network.loadingFinished' || m.method === 'Network.loadingFailed') {
        const r = this.requests.get(m.sessionId + p.requestId);
        if (r) {
          r.done = true;
          r.bytes = p.encodedDataLength || 0;
          r.beforeFirstScreen = this.atFirstScreen === null;
        }
        this.finishedBytes += p.encodedDataLength || 0;
        this.lastActivity = Date.now();
      } else if (m.method === 'Runtime.consoleAPICalled' && !worker && this.atFirstScreen === null) {
        const text = (p.args || []).map((a) => String(a.value)).join(' ');
        if (text.includes('web: scene')) this.atFirstScreen = this.finishedBytes;
      }
    });
  }
  pending() { return [...this.requests.values()].filter((r) => !r.done).length; }
  // Until nothing has moved for `quiet` ms (or `limit` ms have passed).
  async settle(quiet = 2000, limit = 60000) {
    const start = Date.now();
    while (Date.now() - start < limit) {
      if (this.pending() === 0 && Date.now() - this.lastActivity > quiet) return;
      await sleep(100);
    }
  }
  files() {
    return [...this.requests.values()].filter((r) => r.done && r.bytes > 0).map((r) => ({
      file: (new URL(r.url).pathname.replace(/^\/app\//, '') || '(page)') + (r.worker ? ' (service worker)' : ''),
      encoding: r.encoding || '-', bytes: r.bytes,
      when: r.beforeFirstScreen ? 'before first screen' : 'after',
    }));
  }
}

async function tap(page, view, point) {
  const x = point[0] * view.width, y = point[1] * view.height;
  if (view.mobile) return page.tap(x, y);
  for (const type of ['mousePressed', 'mouseReleased'])
    await page.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
}

// The main loop's own time of each frame over `ms` (the app's frame: input, scene, drawing,
// presenting into the canvas).
async function frameTimes(page, ms) {
  const times = await page.evaluate(`new Promise((resolve) => {
    const times = [];
    let start = 0;
    Module.preMainLoop = () => { start = performance.now(); };
    Module.postMainLoop = () => { times.push(performance.now() - start); };
    setTimeout(() => { Module.preMainLoop = Module.postMainLoop = undefined; resolve(times); }, ${ms});
  })`);
  return quantiles(times);
}

async function until(page, expression, seconds) {
  for (let t = 0; t < seconds * 10; ++t) {
    if (await page.evaluate(expression)) return true;
    await sleep(100);
  }
  return false;
}

// The detector on the camera's newest picture, `runs` times, inside the page.
async function detection(page, runs) {
  return page.evaluate(`(() => {
    if (typeof _snowy_bench_detection !== 'function') return {error: 'the build has no snowy_bench_detection'};
    // The video's picture drawn into a canvas of its own (the page itself may read the camera
    // without one).
    const cam = SNOWY.camera;
    if (!cam || !cam.video || !cam.video.videoWidth) return {error: 'no camera picture'};
    const w = cam.video.videoWidth, h = cam.video.videoHeight;
    const canvas = document.createElement('canvas');
    canvas.width = w, canvas.height = h;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(cam.video, 0, 0, w, h);
    const data = context.getImageData(0, 0, w, h).data;
    HEAPU8.set(data, _snowy_bench_buffer(data.length));
    const found = _snowy_bench_detection(w, h, ${runs});
    if (found < 0) return {error: 'the sheet or its features are missing'};
    const t = _snowy_bench_times() >> 3;
    return {found, width: w, height: h, times: Array.from(HEAPF64.subarray(t, t + ${runs}))};
  })()`);
}

// Taps the shutter until a picture is saved; the time of the frame that saved it (the capture
// runs at that frame's end) and the longest frame from the tap on.
async function capture(page, view) {
  await page.evaluate(`(() => {
    const b = window.__bench;
    b.frames = []; b.lines = []; b.recording = true;
    Module.preMainLoop = () => { b.frame++; b.start = performance.now(); };
    Module.postMainLoop = () => { b.frames.push([b.frame, performance.now() - b.start]); };
  })()`);
  const saved = /保存到：/;
  for (let attempt = 0; attempt < 10; ++attempt) {
    await tap(page, view, at.shutter);
    const got = await page.waitForConsole(saved, 5, false).then(() => true, () => false);
    if (got) break;
  }
  await sleep(500);
  const r = await page.evaluate(`(() => {
    const b = window.__bench;
    b.recording = false;
    Module.preMainLoop = Module.postMainLoop = undefined;
    return {frames: b.frames, lines: b.lines};
  })()`);
  const line = r.lines.find(([, text]) => /保存到：/.test(text));
  if (!line) return {error: 'no picture was saved'};
  const frame = r.frames.find(([f]) => f === line[0]);
  return {frame: frame ? frame[1] : NaN, longest: Math.max(...r.frames.map(([, ms]) => ms))};
}

async function measure(name, view, base, camera, seconds, runs, acceptEncoding) {
  const browser = await Chromium.launch({fakeCamera: camera});
  const traffic = new Traffic(browser);
  await browser.send('Target.setAutoAttach', {autoAttach: true, waitForDebuggerOnStart: true, flatten: true});
  const page = await browser.page();
  traffic.pageSession = page.sessionId;
  const out = {view: view.label};
  try {
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source: pageProbe});
    if (acceptEncoding) {
      await page.send('Network.enable');
      await page.send('Network.setExtraHTTPHeaders', {headers: {'Accept-Encoding': acceptEncoding}});
      out.view += ', Accept-Encoding: ' + acceptEncoding;
    }
    await page.open(base + '/app/' + option('query', ''), view);
    await page.waitForConsole('web: scene', 120);
    const threads = /web: threads (\d+)/.exec(await page.waitForConsole(/web: threads \d+/, 5));
    out.view += ', ' + await page.evaluate('window.snowyProgram') + ' ' + threads[1] + ' threads';
    out.startup = await page.evaluate('window.__bench.firstScene');
    out.bytesFirstScreen = traffic.atFirstScreen;
    await traffic.settle();
    out.bytesSettled = traffic.finishedBytes;
    out.files = traffic.files();
    await sleep(1000);
    await tap(page, view, at.start);
    await page.waitForConsole('web: scene Home', 30);
    await sleep(1000);
    out.home = await frameTimes(page, seconds * 1000);
    await tap(page, view, at.upload);
    await page.waitForConsole('web: scene ScanAndSubmit', 30);
    if (!await until(page, 'SNOWY.camera && SNOWY.camera.state === 2', 15)) throw new Error('the camera did not start');
    await sleep(4000);  // the detector has found the sheet and follows it
    out.ar = await frameTimes(page, seconds * 1000);
    const d = await detection(page, runs);
    out.detection = d.error ? d : {...quantiles(d.times), found: d.found, runs, size: d.width + 'x' + d.height};
    out.capture = await capture(page, view);
  } catch (e) {
    out.error = e.message;
  } finally {
    await page.send('Page.close').catch(() => {});
    await browser.close();
  }
  return out;
}

const ms = (v) => (typeof v === 'number' && isFinite(v) ? v.toFixed(1) : '-');
const mb = (v) => (typeof v === 'number' ? (v / 1e6).toFixed(3) + ' MB' : '-');

function table(results) {
  const rows = [
    ['start-up to the first screen (ms)', (r) => ms(r.startup)],
    ['bytes to the first screen', (r) => mb(r.bytesFirstScreen)],
    ['bytes until the page is quiet', (r) => mb(r.bytesSettled)],
    ['home frame median / p95 (ms)', (r) => r.home ? ms(r.home.median) + ' / ' + ms(r.home.p95) + ' (' + r.home.n + ')' : '-'],
    ['AR frame median / p95 (ms)', (r) => r.ar ? ms(r.ar.median) + ' / ' + ms(r.ar.p95) + ' (' + r.ar.n + ')' : '-'],
    ['sheet detection median / p95 (ms)', (r) => !r.detection ? '-' : r.detection.error ? r.detection.error :
      ms(r.detection.median) + ' / ' + ms(r.detection.p95) + ' (found ' + r.detection.found + '/' + r.detection.runs + ', ' + r.detection.size + ')'],
    ['capture: end-of-frame / longest frame (ms)', (r) => !r.capture ? '-' : r.capture.error ? r.capture.error :
      ms(r.capture.frame) + ' / ' + ms(r.capture.longest)],
  ];
  const lines = ['| figure | ' + results.map((r) => r.view).join(' | ') + ' |',
                 '|---|' + results.map(() => '---|').join('')];
  for (const [label, f] of rows) lines.push('| ' + label + ' | ' + results.map(f).join(' | ') + ' |');
  for (const r of results) if (r.error) lines.push('', r.view + ': stopped: ' + r.error);
  const first = results.find((r) => r.files);
  if (first) {
    lines.push('', 'Transferred (' + first.view + '):', '| file | encoding | bytes | when |', '|---|---|---|---|');
    for (const f of first.files) lines.push('| ' + f.file + ' | ' + f.encoding + ' | ' + f.bytes + ' | ' + f.when + ' |');
  }
  return lines.join('\n');
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  const camera = option('camera');
  if (!serverBinary || !app || !camera) {
    console.error('usage: web_bench.js --server SERVE_APP --app APP_FOLDER --camera SHEET.y4m ' +
                  '[--views phone,desktop] [--seconds 3] [--runs 20] [--accept-encoding gzip] [--query ?threads=N]');
    process.exit(2);
  }
  const names = option('views', 'phone,desktop').split(',');
  const seconds = Number(option('seconds', '3'));
  const runs = Number(option('runs', '20'));
  const {server, port} = await startServer(serverBinary, path.resolve(app));
  const results = [];
  try {
    for (const name of names) {
      if (!views[name]) throw new Error('no view ' + name + ' (phone, desktop)');
      results.push(await measure(name, views[name], 'http://127.0.0.1:' + port, path.resolve(camera), seconds,
                                 runs, option('accept-encoding', '')));
    }
  } finally {
    server.kill();
  }
  console.log(table(results));
  console.log('json: ' + JSON.stringify(results.map(({files, ...r}) => r)));
}

main().catch((e) => { console.error(e); process.exit(1); });
