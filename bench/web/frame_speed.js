// What the app's frames cost in Debian's headless chromium: the home screen's frame and the AR
// frame (the scan screen with the fake rear camera showing the coloured sheet, found and
// followed), each as the main loop's own time per frame (median and 95th percentile), and, given
// a video without the sheet (--search-camera), the AR frame while every frame searches for it.
// Optionally a CPU profile of the AR frames (self time per function, the callers of some, the
// time per frame inside some); build the page with -DSNOWY_WEB_PROFILING=ON for the functions'
// names. scripts/web-bench.sh gives the page's overall figures; this one finds where the time of
// a frame goes.
//
// Run it on one core, alone:
//   flock /tmp/snowy-webbench.lock taskset -c 14 node bench/web/frame_speed.js \
//        --server build/serve_app --app build-web/app --camera SHEET.y4m \
//        [--search-camera DESK.y4m] [--views phone,desktop] [--query ?pixels=N]
//        [--profile N] [--callers NAME,...] [--per-frame NAME,...] [--seconds S] [--shot PREFIX]
// --per-frame: the time per frame spent inside the functions so named (e.g. SheetDetector::,
// which is the search for the sheet when the video shows none).
// Prints one line per view and figure; figures only, never a pass or fail.
'use strict';
const {sleep, option, startServer, frameTimes} = require('../../tests/web/browser/page_tools.js');
const path = require('path');
const {Chromium} = require('../../tests/web/browser/chromium.js');

const views = {
  phone: {width: 390, height: 844, scale: 3, mobile: true},
  desktop: {width: 390, height: 844, scale: 1, mobile: false},
};

// The app's buttons as fractions of the page (as the road test finds them).
const at = {start: [0.5, 0.763], upload: [0.5, 0.514]};

async function tap(page, view, point) {
  const x = point[0] * view.width, y = point[1] * view.height;
  if (view.mobile) return page.tap(x, y);
  for (const type of ['mousePressed', 'mouseReleased'])
    await page.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
}


// Self time per function of a CPU profile, the `count` largest, as "ms  percent  name".
function selfTimes(profile, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const dt = new Map();
  for (let i = 0; i < profile.samples.length; ++i) {
    const id = profile.samples[i];
    dt.set(id, (dt.get(id) || 0) + (profile.timeDeltas[i] || 0));
  }
  const perName = new Map();
  let total = 0;
  for (const [id, us] of dt) {
    const f = byId.get(id).callFrame;
    const name = (f.functionName || '(anonymous)') + (f.url ? ' ' + path.basename(f.url) : '');
    perName.set(name, (perName.get(name) || 0) + us);
    total += us;
  }
  return [...perName].sort((a, b) => b[1] - a[1]).slice(0, count)
      .map(([n, us]) => (us / 1000).toFixed(0).padStart(7) + ' ms ' +
           (100 * us / total).toFixed(1).padStart(5) + ' %  ' + n);
}

// Where the self time of the functions whose names contain `part` comes from: their callers'
// chains (`depth` frames up), the `count` largest.
function callers(profile, part, depth, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const dt = new Map();
  for (let i = 0; i < profile.samples.length; ++i)
    dt.set(profile.samples[i], (dt.get(profile.samples[i]) || 0) + (profile.timeDeltas[i] || 0));
  const short = (id) => byId.get(id).callFrame.functionName.replace(/\(.*$/, '').slice(0, 70);
  const chains = new Map();
  for (const [id, us] of dt) {
    if (!byId.get(id).callFrame.functionName.includes(part)) continue;
    const chain = [];
    // The trampolines of JavaScript-based exceptions (invoke_*, js-to-wasm, wasm-to-js) are
    // passed over.
    for (let p = parent.get(id); p !== undefined && chain.length < depth; p = parent.get(p))
      if (!/^(invoke_|js-to-wasm|wasm-to-js)/.test(short(p))) chain.push(short(p));
    const key = chain.join(' < ');
    chains.set(key, (chains.get(key) || 0) + us);
  }
  return [...chains].sort((a, b) => b[1] - a[1]).slice(0, count)
      .map(([k, us]) => (us / 1000).toFixed(0).padStart(7) + ' ms  < ' + k);
}

// The time (microseconds) of the samples taken inside a function whose name contains `part`.
function inclusive(profile, part) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const inside = new Map();
  const within = (id) => {
    if (id === undefined) return false;
    if (!inside.has(id))
      inside.set(id, byId.get(id).callFrame.functionName.includes(part) || within(parent.get(id)));
    return inside.get(id);
  };
  let us = 0;
  for (let i = 0; i < profile.samples.length; ++i)
    if (within(profile.samples[i])) us += profile.timeDeltas[i] || 0;
  return us;
}

async function measure(browser, base, name, view, seconds, profileCount, what) {
  const page = await browser.page();
  try {
    await page.open(base + '/app/' + option('query', ''), view);
    await page.waitForConsole('web: scene', 60);
    await sleep(1500);
    await tap(page, view, at.start);
    await page.waitForConsole('web: scene Home', 20);
    await sleep(800);
    if (what === 'AR frame')
      console.log(name + ' home frame ' + JSON.stringify(await frameTimes(page, seconds * 1000)));
    await tap(page, view, at.upload);
    await page.waitForConsole('web: scene ScanAndSubmit', 20);
    await page.evaluate(
        "new Promise(r => { const t0 = Date.now(); (function w() { const s = SNOWY.camera && SNOWY.camera.state; if (s === 2 || s === 3 || Date.now() - t0 > 15000) r(s); else setTimeout(w, 100); })(); })");
    await sleep(4000);  // the sheet is found and followed (or searched for in every frame)
    console.log(name + ' ' + what + ' ' + JSON.stringify(await frameTimes(page, seconds * 1000)));
    if (option('shot')) await page.screenshot(option('shot') + '-' + name + '.png');
    if (profileCount > 0 || option('per-frame')) {
      await page.send('Profiler.enable');
      await page.send('Profiler.setSamplingInterval', {interval: 200});
      await page.send('Profiler.start');
      const frames = await frameTimes(page, seconds * 1000);
      const {profile} = await page.send('Profiler.stop');
      for (const part of option('per-frame', '').split(',').filter(Boolean))
        console.log(name + ' ' + what + ' ' + part + ' per frame ' +
                    (inclusive(profile, part) / 1000 / frames.frames).toFixed(1) + ' ms (profiled ' +
                    JSON.stringify(frames) + ')');
      console.log(name + ' ' + what + ' profile (self time):');
      for (const line of selfTimes(profile, profileCount)) console.log('  ' + line);
      for (const part of option('callers', '').split(',').filter(Boolean)) {
        console.log(name + ' callers of ' + part + ':');
        for (const line of callers(profile, part, 6, 8)) console.log('  ' + line);
      }
    }
  } finally {
    await page.send('Page.close').catch(() => {});
  }
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  const camera = option('camera');
  const seconds = Number(option('seconds', '3'));
  const profileCount = Number(option('profile', '0'));
  if (!serverBinary || !app || !camera) {
    console.error('usage: frame_speed.js --server SERVE_APP --app APP_FOLDER --camera SHEET.y4m ' +
                  '[--views phone,desktop] [--profile N] [--seconds S]');
    process.exit(2);
  }
  const {server, port} = await startServer(serverBinary, app);
  const base = 'http://127.0.0.1:' + port;
  try {
    const runs = [['AR frame', camera]];
    if (option('search-camera')) runs.push(['AR frame searching', option('search-camera')]);
    const args = option('chromium-args', '').split(' ').filter(Boolean);
    for (const name of option('views', 'phone,desktop').split(','))
      for (const [what, video] of runs) {
        const browser = await Chromium.launch({fakeCamera: path.resolve(video), args});
        try {
          await measure(browser, base, name, views[name], seconds, profileCount, what);
        } finally {
          await browser.close();
        }
      }
  } finally {
    server.kill();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
