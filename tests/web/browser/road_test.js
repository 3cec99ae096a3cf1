// The road of one entry in the browser, driven by touch through the DevTools protocol: the first
// screens, home, the scan with the (fake) rear camera showing a coloured sheet, the capture, the
// form typed through the page's hidden HTML input, the upload, the entry number kept across a
// reload, and the station lookup. Runs once at a phone's shape (390 x 844 CSS pixels at pixel
// ratio 3) with the threaded program, and once as a desktop browser with the mouse and the
// one-thread program.
//
//   node tests/web/browser/road_test.js --server BUILD/serve_app --app BUILD-WEB/app
//        --camera SHEET.y4m [--out FOLDER] [--threads N|off]
// Prints "N passed, M failed"; exit status 1 when something failed.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const path = require('path');
const {Chromium} = require('./chromium.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

async function startServer(binary, app) {
  const server = spawn(binary, [app, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const lines = [];
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('serve_app did not start')), 10000);
    server.stdout.on('data', (d) => {
      lines.push(...d.toString().split('\n').filter(Boolean));
      const m = /listening (\d+)/.exec(d.toString());
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    server.on('exit', (code) => reject(new Error('serve_app ended: ' + code)));
  });
  return {server, port, lines};
}

// Points of the app's buttons, as fractions of the page (the app lays its screens out for a
// phone's shape: a desktop window shows the same layout).
const at = {
  start: [0.5, 0.763],        // first screens: 我已閱讀須知，開始
  upload: [0.5, 0.514],       // home: 上傳填色作品
  shutter: [0.5, 0.823],      // scan: the camera button
  toForm: [0.5, 0.796],       // after the capture: 下一步：填寫作品資料
  entryName: [0.5, 0.332],    // form page 1: 作品名稱
  concept: [0.5, 0.52],       // form page 1: 設計理念
  nextPage: [0.5, 0.693],     // form page 1: 下一頁
  contestant: [0.5, 0.332],   // form page 2: 參賽者姓名
  school: [0.5, 0.449],       // form page 2: 就讀學校
  age: [0.5, 0.566],          // form page 2: 年齡 / 級別
  submit: [0.5, 0.693],       // form page 2: 提交作品
  station: [0.212, 0.649],    // home: 歡欣站
  homeAfterUpload: [0.5, 0.81],  // after the upload: 回主頁
};

class Road {
  constructor(page, view, out, name) {
    this.page = page;
    this.view = view;
    this.out = out;
    this.name = name;
    this.results = [];
  }
  async tap(point) {
    const x = point[0] * this.view.width, y = point[1] * this.view.height;
    if (this.view.mobile) return this.page.tap(x, y);
    // The desktop: a mouse click (the mouse is one finger).
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.page.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }
  // The page served cross-origin isolated runs the threaded program with a thread per core (up
  // to the program's most), the one-thread program when asked for it.
  async runs(program) {
    const [isolated, loaded, cores] = await this.page.evaluate(
        '[window.crossOriginIsolated, window.snowyProgram, navigator.hardwareConcurrency]');
    if (!isolated) throw new Error('the page is not cross-origin isolated');
    if (loaded !== program) throw new Error('the page loaded ' + loaded + ', not ' + program);
    const threads = Number(/web: threads (\d+)/.exec(await this.page.waitForConsole(/web: threads \d+/, 5))[1]);
    const want = program === 'snowy' ? 1 : this.view.threads || Math.min(cores, 4);
    if (threads !== want) throw new Error(threads + ' threads, wanted ' + want + ' (' + cores + ' cores)');
    console.log('     ' + this.name + ': ' + program + ', ' + threads + ' threads');
  }
  async shot(step) {
    if (this.out) await this.page.screenshot(path.join(this.out, this.name + '-' + step + '.png'));
  }
  async check(what, fn) {
    try {
      await fn();
      this.results.push([what, null]);
      console.log('ok   ' + this.name + ': ' + what);
    } catch (e) {
      this.results.push([what, e]);
      console.log('FAIL ' + this.name + ': ' + what + '\n     ' + e.message.split('\n').join('\n     '));
      await this.shot('failed');
      throw e;
    }
  }
  // Waits until `expression` is true in the page, for up to `seconds`.
  async until(expression, seconds) {
    for (let t = 0; t < seconds * 10; ++t) {
      if (await this.page.evaluate(expression)) return true;
      await sleep(100);
    }
    return false;
  }
  // A tap on the app's text box: the app focuses it in its next frame and the page puts the
  // hidden input over it; the text then goes in as a keyboard would type it. A tap that came
  // before the screen was there is tried again.
  async typeInto(point, text) {
    const focused = "document.activeElement && document.activeElement.id === 'text'";
    for (let attempt = 0; attempt < 3; ++attempt) {
      await this.tap(point);
      if (await this.until(focused, 3)) {
        await this.page.type(text);
        await sleep(300);
        return;
      }
    }
    throw new Error('the hidden input never got the focus');
  }
  // The persistent folder written back to IndexedDB (nothing left to write, no write running).
  async storageSaved() {
    if (!await this.until('!SNOWY.storageDirty && !SNOWY.storageBusy', 10))
      throw new Error('the persistent folder was not written back');
  }
}

// The first line the server printed from index `from` on that matches.
async function waitForLine(lines, pattern, seconds, from = 0) {
  for (let t = 0; t < seconds * 10; ++t) {
    const found = lines.slice(from).find((l) => pattern.test(l));
    if (found) return found;
    await sleep(100);
  }
  throw new Error('the server saw no ' + pattern + '; it saw: ' + lines.join(', '));
}

// What the app's frames cost in this browser: the main loop's own time per frame (median and
// 95th percentile, milliseconds) over `ms`. A figure for the notes, not a pass or fail.
async function frameTimes(page, ms) {
  return page.evaluate(`new Promise((resolve) => {
    const times = [];
    let start = 0;
    Module.preMainLoop = () => { start = performance.now(); };
    Module.postMainLoop = () => { times.push(performance.now() - start); };
    setTimeout(() => {
      Module.preMainLoop = Module.postMainLoop = undefined;
      times.sort((a, b) => a - b);
      const at = (q) => times.length ? times[Math.min(times.length - 1, Math.floor(q * times.length))] : 0;
      resolve({frames: times.length, median: at(0.5).toFixed(1), p95: at(0.95).toFixed(1)});
    }, ${ms});
  })`);
}

async function drive(browser, base, view, out, name, results, serverLines) {
  const page = await browser.page();
  const road = new Road(page, view, out, name);
  road.results = results;
  try {
    await road.check('the page starts and draws at the pixel ratio', async () => {
      await page.open(base + '/app/' + view.query, view);
      const line = await page.waitForConsole('web: scene', 60);
      await road.runs(view.program);
      const size = await page.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]");
      const want = [Math.round(view.width * view.scale), Math.round(view.height * view.scale)];
      if (size[0] !== want[0] || size[1] !== want[1]) throw new Error('canvas ' + size + ', wanted ' + want);
      const started = await page.evaluate('performance.now()');
      console.log('     ' + name + ': first screen ' + Math.round(started) + ' ms after navigation began (upper bound)');
      await sleep(1500);
      await road.shot('1-first-screen');
      return line;
    });
    await road.check('a touch on start leads home', async () => {
      await road.tap(at.start);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      console.log('     ' + name + ': home frame ' + JSON.stringify(await frameTimes(page, 2000)));
      await road.shot('2-home');
    });
    await road.check('the scan screen asks for the camera and finds the sheet', async () => {
      await road.tap(at.upload);
      await page.waitForConsole('web: scene ScanAndSubmit', 20);
      const camera = await page.evaluate(
        "new Promise(r => { const t0 = Date.now(); (function w() { const s = SNOWY.camera && SNOWY.camera.state; if (s === 2 || s === 3 || Date.now() - t0 > 15000) r(s); else setTimeout(w, 100); })(); })");
      if (camera !== 2) throw new Error('camera state ' + camera);
      await sleep(4000);  // frames reach the detector
      console.log('     ' + name + ': AR frame ' + JSON.stringify(await frameTimes(page, 3000)));
      await road.shot('3-scan');
    });
    await road.check('the capture takes the colours', async () => {
      // The shutter takes a picture once the sheet is recognised: tapped again until it does.
      const saved = /保存到：\/persist\/cache\/[0-9a-f]{32}\.png/;
      let taken = false;
      for (let attempt = 0; attempt < 10 && !taken; ++attempt) {
        await road.tap(at.shutter);
        taken = await page.waitForConsole(saved, 5).then(() => true, () => false);
      }
      if (!taken) throw new Error('no picture was taken');
      await sleep(1500);
      await road.shot('4-captured');
    });
    await road.check('the form is typed through the hidden input', async () => {
      await road.tap(at.toForm);
      await sleep(1500);
      await road.typeInto(at.entryName, '雪花号');
      await road.typeInto(at.concept, '用雪花装饰的列车');
      await road.shot('5-form');
      await road.tap(at.nextPage);
      await sleep(1000);
      // 堃 lies outside the page's font subset: the full font comes when it is drawn.
      await road.typeInto(at.contestant, '小堃');
      await page.waitForConsole('web: the full font is loaded', 30);
      await road.typeInto(at.school, '本机小学');
      await road.typeInto(at.age, '8岁');
      await road.shot('6-form-2');
    });
    await road.check('the upload gives an entry number', async () => {
      const before = serverLines.length;
      await road.tap(at.submit);
      await waitForLine(serverLines, /^upload \d+$/, 20, before);
      await sleep(1500);
      await road.shot('7-uploaded');
    });
    await road.check('the entry number survives a reload and the station looks it up', async () => {
      const number = serverLines.filter((l) => /^upload /.test(l)).pop().split(' ')[1];
      await road.tap(at.homeAfterUpload);
      await page.waitForConsole('web: scene Home', 20);
      await road.storageSaved();
      page.console.length = 0;
      await page.reload();
      await page.waitForConsole('web: scene', 60);
      await sleep(1500);
      await road.tap(at.start);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      const before = serverLines.length;
      await road.tap(at.station);
      const lookup = await waitForLine(serverLines, /^lookup /, 20, before);
      if (lookup !== 'lookup ' + number) throw new Error('the station asked ' + lookup + ', not lookup ' + number);
      await sleep(3000);
      await road.shot('8-station');
    });
  } finally {
    await page.send('Page.close').catch(() => {});
  }
}

// A family that refuses the camera: the page says so plainly and the app goes back home.
async function refuse(browser, base, view, results) {
  const page = await browser.page();
  const road = new Road(page, view, '', 'refused');
  road.results = results;
  try {
    await road.check('a refused camera is said plainly and leads home', async () => {
      await page.open(base + '/app/', view);
      await page.waitForConsole('web: scene', 60);
      await sleep(1500);
      await road.tap(at.start);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      page.console.length = 0;
      await road.tap(at.upload);
      await page.waitForConsole('web: scene ScanAndSubmit', 20);
      await page.waitForConsole('web: scene Home', 20);
      const notice = await page.evaluate("[document.getElementById('notice').hidden, document.getElementById('notice').textContent]");
      if (notice[0] || !/相機/.test(notice[1])) throw new Error('no notice about the camera: ' + JSON.stringify(notice));
    });
  } finally {
    await page.send('Page.close').catch(() => {});
  }
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  const camera = option('camera');
  const out = option('out', '');
  if (!serverBinary || !app || !camera) {
    console.error('usage: road_test.js --server SERVE_APP --app APP_FOLDER --camera SHEET.y4m [--out FOLDER]');
    process.exit(2);
  }
  if (out) fs.mkdirSync(out, {recursive: true});
  const {server, port, lines} = await startServer(serverBinary, app);
  const base = 'http://127.0.0.1:' + port;
  const results = [];
  try {
    // The phone runs the threaded program (the page is cross-origin isolated), the desktop the
    // one-thread one, as a browser without shared memory would.
    // --threads N sets the phone's threads, --threads off gives it the one-thread program (for
    // frame times at a given count).
    const asked = option('threads', '');
    const threads = asked === 'off' ? 1 : Number(asked) || 0;
    const phone = {width: 390, height: 844, scale: 3, mobile: true,
                   program: asked === 'off' ? 'snowy' : 'snowy-threads',
                   query: asked ? '?threads=' + asked : '', threads};
    const desktop = {width: 390, height: 844, scale: 1, mobile: false, query: '?threads=off', program: 'snowy'};
    for (const [name, view] of [['phone', phone], ['desktop', desktop]]) {
      const browser = await Chromium.launch({fakeCamera: path.resolve(camera)});
      try {
        await drive(browser, base, view, out, name, results, lines);
      } catch (e) {
        // The failed step is counted; the next run starts afresh.
      } finally {
        await browser.close();
      }
    }
    const browser = await Chromium.launch({fakeCamera: path.resolve(camera), refuseCamera: true});
    try {
      await refuse(browser, base, {width: 390, height: 844, scale: 3, mobile: true}, results);
    } catch (e) {
    } finally {
      await browser.close();
    }
  } finally {
    server.kill();
  }
  const failed = results.filter(([, e]) => e).length;
  console.log((results.length - failed) + ' passed, ' + failed + ' failed');
  process.exit(failed || results.length === 0 ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
