// The road of one entry in the browser, driven by touch through the DevTools protocol: the first
// screens, home, the scan with the (fake) rear camera showing a coloured sheet, the capture, the
// form typed through the page's hidden HTML input, the upload, the lookup of the entry on the
// exhibition's selection screen, the entry number kept across a reload, and the station lookup.
// The page comes from the contest's own server (snowy-server --dev) over its HTTPS: chromium
// trusts that server's key alone, by its pin; this test reads the server over TLS with its CA.
// Runs once at a phone's shape (390 x 844 CSS pixels at pixel ratio 3) with the threaded program
// (the server's page is cross-origin isolated) and once as a desktop browser with the mouse and
// the one-thread program; the first screen and home are compared with the simulator's pictures
// of the same screens, drawn at the canvas's size.
//
//   node tests/web/browser/road_test.js --server BUILD/snowy-server --app BUILD-WEB/app
//        --camera SHEET.y4m --snowy BUILD/snowy [--out FOLDER] [--threads N|off]
// Prints "N passed, M failed"; exit status 1 when something failed.
'use strict';
const {frameTimes} = require('./page_tools.js');
const {spawn, execFileSync} = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const https = require('https');
const os = require('os');
const path = require('path');
const tls = require('tls');
const {Chromium} = require('./chromium.js');
const {decodePng, encodePng, comparePictures} = require('./png.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

// snowy-server in its try-it mode, in a folder of its own, serving the built app: its first
// lines name the address (url), the page (app) and the CA file (ca).
async function startServer(binary, app, folder) {
  const server = spawn(binary, ['--dev', folder, '--app', app], {stdio: ['ignore', 'pipe', 'pipe']});
  const said = [];
  server.stderr.on('data', (d) => said.push(...d.toString().split('\n').filter(Boolean)));
  const lines = {};
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('snowy-server did not start: ' + said.join('; '))), 20000);
    let buffered = '';
    server.stdout.on('data', (d) => {
      buffered += d.toString();
      for (const line of buffered.split('\n').slice(0, -1)) {
        const m = /^(\w+) (\S+)/.exec(line);
        if (m) lines[m[1]] = m[2];
      }
      if (lines.url && lines.app && lines.ca) { clearTimeout(timer); resolve(); }
    });
    server.on('exit', (code) => reject(new Error('snowy-server ended (' + code + '): ' + said.join('; '))));
  });
  return {server, url: lines.url, app: lines.app, ca: fs.readFileSync(lines.ca), said};
}

// Stops the server (SIGTERM: it answers what is under way, then ends) and waits for its end.
function stop(server) {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  const ended = new Promise((r) => server.once('exit', r));
  server.kill('SIGTERM');
  const timer = setTimeout(() => server.kill('SIGKILL'), 15000);
  return ended.then(() => clearTimeout(timer));
}

// The base64 SHA-256 of the public key the server presents (after checking its certificate
// against the CA): what chromium is told to trust, and nothing else.
function serverKeyPin(url, ca) {
  const {hostname, port} = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = tls.connect({host: hostname, port: Number(port), ca}, () => {
      const certificate = new crypto.X509Certificate(socket.getPeerCertificate().raw);
      const key = certificate.publicKey.export({type: 'spki', format: 'der'});
      socket.end();
      resolve(crypto.createHash('sha256').update(key).digest('base64'));
    });
    socket.on('error', reject);
  });
}

// One request to the server over TLS, verified against its CA: {status, body (text)}.
function request(base, ca, target, {method = 'GET', headers = {}, body = null} = {}) {
  return new Promise((resolve, reject) => {
    // The length goes up front: the server refuses a chunked upload.
    if (body) headers = {...headers, 'Content-Length': body.length};
    const r = https.request(base + target, {method, headers, ca, timeout: 20000}, (reply) => {
      const parts = [];
      reply.on('data', (d) => parts.push(d));
      reply.on('end', () => resolve({status: reply.statusCode, body: Buffer.concat(parts).toString('utf8')}));
    });
    r.on('timeout', () => r.destroy(new Error('no reply to ' + target)));
    r.on('error', reject);
    if (body) r.write(body);
    r.end();
  });
}

const kMapLayout = 'text/plain; layout=map';

// The server's entry N, in both of its lookup replies' layouts.
async function lookUp(server, number) {
  const target = '/Train/api/select.php?id=' + number;
  const entry = (await request(server.url, server.ca, target)).body.split(',');
  const map = (await request(server.url, server.ca, target, {headers: {Accept: kMapLayout}})).body.split(',');
  return {entry, map};
}

// Another family's entry, sent straight to the server: the page must find its own, not this one.
async function uploadOther(server) {
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  const boundary = crypto.randomBytes(16).toString('hex');
  const parts = [['name', '別家的列車'], ['image_name', 'other.png'], ['file', png], ['introduction', '藍色'],
                 ['user_name', '王小雪'], ['school', '雪山小學'], ['age', '9岁']];
  const pieces = [];
  for (const [name, content] of parts) {
    const file = name === 'file';
    pieces.push(Buffer.from('\r\n--' + boundary + '\r\nContent-Type: ' + (file ? 'image/png' : 'text/plain; charset="utf-8"') +
                            '\r\nContent-disposition: form-data; name="' + name + '"' + (file ? '; filename="file.png"' : '') + '\r\n\r\n'),
                Buffer.isBuffer(content) ? content : Buffer.from(content));
  }
  pieces.push(Buffer.from('\r\n--' + boundary + '--\r\n'));
  const reply = await request(server.url, server.ca, '/Train/api/upload.php', {
    method: 'POST', headers: {'Content-Type': 'multipart/form-data; boundary="' + boundary + '"'}, body: Buffer.concat(pieces)});
  if (!/^\d+$/.test(reply.body)) throw new Error('the other upload got ' + reply.status + ' ' + JSON.stringify(reply.body) + ': ' + server.said.slice(-3).join('; '));
  return reply.body;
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
  exhibition: [0.5, 0.853],   // home: 綫上虛擬展覽
  wantedNumber: [0.5, 0.501], // the exhibition's selection: 作品編號
  confirm: [0.5, 0.584],      // the exhibition's selection: 確認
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
    const [isolated, loaded, cores, fellBack] = await this.page.evaluate(
        '[window.crossOriginIsolated, window.snowyProgram, navigator.hardwareConcurrency, window.snowyFellBack]');
    if (!isolated) throw new Error('the page is not cross-origin isolated');
    if (loaded !== program)
      throw new Error('the page loaded ' + loaded + ', not ' + program + (fellBack ? ' (the threaded program fell back: ' + fellBack + ')' : ''));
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
  // hidden input over it; the text then goes in as a keyboard would type it. The input stays
  // focused from one box to the next, so the text waits until the input lies over the tapped
  // box. A tap that came before the screen was there is tried again.
  async typeInto(point, text) {
    const x = point[0] * this.view.width, y = point[1] * this.view.height;
    const focused = "(() => { const e = document.activeElement; if (!e || e.id !== 'text') return false; " +
        `const r = e.getBoundingClientRect(); return r.left <= ${x} && ${x} <= r.right && r.top <= ${y} && ${y} <= r.bottom; })()`;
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

// The page's log line (from the page's start or the last clear of its console) matching
// `pattern`, its first group when it has one.
async function logged(page, pattern, seconds) {
  const line = await page.waitForConsole(pattern, seconds);
  const m = pattern.exec(line);
  return m && m[1] !== undefined ? m[1] : line;
}

// The canvas at `step` compared with the simulator's picture of the same screen at the canvas's
// size (the browser then scales the canvas to the screen): every
// channel of every pixel within `kTolerance` levels. The browser's build of FreeType (a 32-bit
// `long` in wasm, 64 bits natively) rounds a few edge pixels of some glyphs one or two levels
// apart; anything that is really wrong (a missing or moved text, another colour, a scaled canvas)
// moves pixels by tens of levels. A screen still settling is taken again, up to three times. A
// failure leaves both pictures and a difference picture (red where they differ) beside the
// screenshots.
const kTolerance = 4;

// The canvas's own pixels (what the app drew, before the browser scales it to the screen).
async function canvasPicture(page) {
  const url = await page.evaluate("document.getElementById('screen').toDataURL('image/png')");
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}
async function compareWithSimulator(road, step, simulated) {
  if (!simulated) throw new Error('the simulator made no picture to compare with');
  const expected = decodePng(fs.readFileSync(simulated));
  let result, actual;
  for (let attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) await sleep(1000);
    actual = await canvasPicture(road.page);
    result = comparePictures(expected, actual, kTolerance);
    if (result.over === 0) break;
  }
  const figure = result.sizeDiffers ? 'size ' + actual.width + ' x ' + actual.height + ', simulator ' + expected.width + ' x ' + expected.height
                                    : result.over + ' of ' + expected.width * expected.height + ' pixels differ by more than ' + kTolerance + ' (largest ' + result.largest + ')';
  console.log('     ' + road.name + ': ' + step + ' against the simulator: ' + figure);
  if (result.over === 0) return;
  const base = path.join(road.out, road.name + '-' + step);
  fs.copyFileSync(simulated, base + '-simulator.png');
  fs.writeFileSync(base + '-canvas.png', encodePng(actual));
  if (result.difference) fs.writeFileSync(base + '-difference.png', encodePng(result.difference));
  throw new Error('the page differs from the simulator: ' + figure + '; see ' + base + '-{canvas,simulator,difference}.png');
}

// `stopServer`, when given, ends the road: the server goes away and the page must start again
// from what its service worker keeps.
async function drive(browser, server, view, out, name, results, simulated, stopServer = null) {
  const page = await browser.page();
  const road = new Road(page, view, out, name);
  road.results = results;
  try {
    await road.check('the page starts and draws at its canvas size', async () => {
      await page.open(server.app + view.query, view);
      const line = await page.waitForConsole('web: scene', 60);
      await road.runs(view.program);
      const size = await page.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]");
      const want = view.canvas;
      if (size[0] !== want[0] || size[1] !== want[1]) throw new Error('canvas ' + size + ', wanted ' + want);
      const started = await page.evaluate('performance.now()');
      console.log('     ' + name + ': first screen ' + Math.round(started) + ' ms after navigation began (upper bound)');
      await sleep(1500);
      await road.shot('1-first-screen');
      return line;
    });
    // A picture that differs is counted and the road goes on.
    await road.check('the first screen looks as in the simulator', async () => {
      await compareWithSimulator(road, '1-first-screen', simulated.firstScreen);
    }).catch(() => {});
    await road.check('a touch on start leads home', async () => {
      await road.tap(at.start);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      console.log('     ' + name + ': home frame ' + JSON.stringify(await frameTimes(page, 2000)));
      await road.shot('2-home');
    });
    await road.check('home looks as in the simulator', async () => {
      await compareWithSimulator(road, '2-home', simulated.home);
    }).catch(() => {});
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
    let number = '';
    await road.check('the upload gives an entry number that the server holds', async () => {
      await road.tap(at.submit);
      number = await logged(page, /^\[error\] 返回结果：(\d+)$/, 30);
      const {entry} = await lookUp(server, number);
      const want = ['雪花号', '用雪花装饰的列车', '小堃', '本机小学'];
      if (entry.length !== 6 || entry[5] !== number || want.some((t, i) => entry[i] !== t))
        throw new Error('the server has for entry ' + number + ': ' + entry.join(','));
      await sleep(1500);
      await road.shot('7-uploaded');
    });
    await road.check('the exhibition finds the entry by its number (map layout)', async () => {
      await road.tap(at.homeAfterUpload);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      page.console.length = 0;
      await road.tap(at.exhibition);
      await sleep(1500);
      await road.typeInto(at.wantedNumber, number);
      await road.tap(at.confirm);
      // The lookup asks for the map layout (its Accept header): picture, map, number and name.
      const {map} = await lookUp(server, number);
      const picture = await logged(page, /^\[error\] 图片地址：(.*)$/, 20);
      const mapName = await logged(page, /^\[error\] 地图名称：(.*)$/, 5);
      const entryName = await logged(page, /^\[error\] 作品名称：(.*)$/, 5);
      if (picture !== map[0] || mapName !== map[1] || entryName !== '雪花号')
        throw new Error('the page read ' + [picture, mapName, entryName].join(',') + '; the server has ' + map.join(','));
      await road.storageSaved();
    });
    await road.check('the entry number survives a reload and the station looks it up', async () => {
      page.console.length = 0;
      await page.reload();
      await page.waitForConsole('web: scene', 60);
      await road.runs(view.program);
      await sleep(1500);
      await road.tap(at.start);
      await page.waitForConsole('web: scene Home', 20);
      await sleep(800);
      await road.tap(at.station);
      // Home says the number it keeps, and the station shows that entry from the server.
      const kept = await logged(page, /^\[error\] (\d+)$/, 10);
      if (kept !== number) throw new Error('home kept ' + kept + ', not ' + number);
      const shown = await logged(page, /^\[error\] 编号：(\d+)$/, 30);
      const picture = await logged(page, /^\[error\] 图片地址：(.*)$/, 5);
      const {entry} = await lookUp(server, number);
      if (shown !== number || picture !== entry[4])
        throw new Error('the station showed entry ' + shown + ' with ' + picture + '; the server has ' + entry.join(','));
      await page.waitForConsole('[error] 贴图更新成功', 20);
      await sleep(3000);
      await road.shot('8-station');
    });
    if (stopServer) {
      await road.check('the app starts again without the server (its service worker)', async () => {
        const controlled = await page.evaluate(
          "Promise.race([navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)," +
          " new Promise((r) => setTimeout(() => r(false), 30000))])");
        if (!controlled) throw new Error('no service worker controls the page');
        await stopServer();
        page.console.length = 0;
        await page.reload();
        await page.waitForConsole('web: scene', 60);
        await road.runs(view.program);
        await sleep(1500);
        await road.shot('9-without-server');
      });
    }
  } finally {
    await page.send('Page.close').catch(() => {});
  }
}

// A family that refuses the camera: the page says so plainly and the app goes back home.
async function refuse(browser, server, view, results) {
  const page = await browser.page();
  const road = new Road(page, view, '', 'refused');
  road.results = results;
  try {
    await road.check('a refused camera is said plainly and leads home', async () => {
      await page.open(server.app, view);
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

// The simulator's pictures of the first screen and home at `width` x `height` pixels, taken at
// the moments the road takes the page's (a scenario of `snowy play`, written here because the
// size is the run's).
function simulatorPictures(snowy, folder, width, height) {
  fs.mkdirSync(folder, {recursive: true});
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const clock = now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate()) + ' ' +
                two(now.getHours()) + ':' + two(now.getMinutes()) + ':' + two(now.getSeconds());
  const script = path.join(folder, 'first_screens.scn');
  fs.writeFileSync(script, ['screen ' + width + ' ' + height, 'clock ' + clock, 'start', 'wait 1.5',
                            'screenshot first-screen.png', 'click n2.使用须知按钮', 'wait 2.8',
                            'expect scene 1', 'screenshot home.png', ''].join('\n'));
  execFileSync(snowy, ['play', script, '--out', path.join(folder, 'run')], {stdio: ['ignore', 'ignore', 'inherit']});
  return {firstScreen: path.join(folder, 'run', 'first-screen.png'), home: path.join(folder, 'run', 'home.png')};
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  const camera = option('camera');
  const snowy = option('snowy');
  const out = option('out', '') || fs.mkdtempSync(path.join(os.tmpdir(), 'snowy-road-'));
  if (!serverBinary || !app || !camera || !snowy) {
    console.error('usage: road_test.js --server SNOWY_SERVER --app APP_FOLDER --camera SHEET.y4m --snowy SNOWY [--out FOLDER]');
    process.exit(2);
  }
  fs.mkdirSync(out, {recursive: true});
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snowy-road-server-'));
  const server = await startServer(serverBinary, path.resolve(app), folder);
  const results = [];
  try {
    const pin = await serverKeyPin(server.url, server.ca);
    // The server's own key is the one chromium trusts: no other certificate check is skipped.
    const trust = ['--ignore-certificate-errors-spki-list=' + pin];
    const other = await uploadOther(server);
    console.log('     the server at ' + server.url + ' holds another family\'s entry ' + other);
    // The phone runs the threaded program (the page is cross-origin isolated), the desktop the
    // one-thread one, as a browser without shared memory would. --threads N sets the phone's
    // threads, --threads off gives it the one-thread program (for frame times at a given count).
    // The canvas: the pixel ratio, with the short side held to the screens' design width (750).
    const asked = option('threads', '');
    const threads = asked === 'off' ? 1 : Number(asked) || 0;
    const phone = {width: 390, height: 844, scale: 3, mobile: true, canvas: [750, 1623],
                   program: asked === 'off' ? 'snowy' : 'snowy-threads',
                   query: asked ? '?threads=' + asked : '', threads};
    const desktop = {width: 390, height: 844, scale: 1, mobile: false, canvas: [390, 844],
                     query: '?threads=off', program: 'snowy'};
    const road = async (name, view, stopServer) => {
      let simulated = {firstScreen: '', home: ''};
      try {
        simulated = simulatorPictures(snowy, path.join(out, 'simulator-' + name), view.canvas[0],
                                      view.canvas[1]);
      } catch (e) {
        console.log('FAIL ' + name + ': the simulator\'s pictures of the first screens\n     ' + e.message);
        results.push(['the simulator\'s pictures', e]);
      }
      const browser = await Chromium.launch({fakeCamera: path.resolve(camera), args: trust});
      try {
        await drive(browser, server, view, out, name, results, simulated, stopServer);
      } catch (e) {
        // The failed step is counted; the next run starts afresh.
      } finally {
        await browser.close();
      }
    };
    await road('phone', phone, null);
    const browser = await Chromium.launch({fakeCamera: path.resolve(camera), refuseCamera: true, args: trust});
    try {
      await refuse(browser, server, phone, results);
    } catch (e) {
    } finally {
      await browser.close();
    }
    // The last road ends with the server gone.
    await road('desktop', desktop, () => stop(server.server));
  } finally {
    await stop(server.server);
    fs.rmSync(folder, {recursive: true, force: true});
  }
  const failed = results.filter(([, e]) => e).length;
  console.log((results.length - failed) + ' passed, ' + failed + ' failed');
  process.exit(failed || results.length === 0 ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
