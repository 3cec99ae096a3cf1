// The assets that come after the first screen, in Debian's headless chromium: the first screen
// is up while they are still held back; a scene that needs them waits with a word on the page,
// says so again when they failed, and opens once they arrived; and once the service worker keeps
// the app's files, the app starts and opens that scene again with the server gone.
//
//   node tests/web/browser/later_files_test.js --server BUILD/serve_app --app BUILD-WEB/app
//        --camera SHEET.y4m
// Prints "N passed, M failed"; exit status 1 when something failed.
'use strict';
const {sleep, option, startServer, Checks} = require('./page_tools.js');
const path = require('path');
const {Chromium} = require('./chromium.js');

const view = {width: 390, height: 844, scale: 1, mobile: true};
const at = {start: [0.5, 0.763], upload: [0.5, 0.514]};
const tap = (page, point) => page.tap(point[0] * view.width, point[1] * view.height);

const checks = new Checks({stopAtFailure: true});
const check = (what, fn) => checks.check(what, fn);

// Nothing matching `pattern` on the console for `seconds`.
async function noConsole(page, pattern, seconds) {
  const seen = await page.waitForConsole(pattern, seconds, false).then(() => true, () => false);
  if (seen) throw new Error('unexpected console line ' + pattern);
}

async function notice(page) {
  return page.evaluate("(() => { const n = document.getElementById('notice'); return n.hidden ? '' : n.textContent; })()");
}

async function untilValue(page, expression, want, seconds) {
  for (let t = 0; t < seconds * 10; ++t) {
    if (await page.evaluate(expression) === want) return;
    await sleep(100);
  }
  throw new Error(expression + ' never became ' + JSON.stringify(want));
}

async function run(browser, base, stopServer) {
  const page = await browser.page();
  // The later package's requests are held here until the test lets them go (or fails them).
  const held = [];
  browser.on((m) => {
    if (m.sessionId === page.sessionId && m.method === 'Fetch.requestPaused') held.push(m.params.requestId);
  });
  const nextHeld = async (seconds) => {
    for (let t = 0; t < seconds * 10 && held.length === 0; ++t) await sleep(100);
    if (!held.length) throw new Error('the later files were not asked for');
    return held.shift();
  };
  await page.send('Fetch.enable', {patterns: [{urlPattern: '*snowy-more.data*', requestStage: 'Request'}]});

  let first = null;
  await check('the first screen is up while the later files are held back', async () => {
    await page.open(base + '/app/', view);
    await page.waitForConsole('web: scene', 60);
    first = await nextHeld(10);
  });
  await check('a scene that needs them waits, says so, and says so again when they failed', async () => {
    await sleep(1000);
    await tap(page, at.start);
    await page.waitForConsole('web: scene Home', 20);
    await sleep(500);
    await tap(page, at.upload);
    await page.waitForConsole("waits for the app's other files", 10);
    if (!/正在下載/.test(await notice(page))) throw new Error('notice: ' + await notice(page));
    await noConsole(page, 'web: scene ScanAndSubmit', 2);
    await page.send('Fetch.failRequest', {requestId: first, errorReason: 'Failed'});
    await untilValue(page, 'SNOWY.later.state', 3, 5);
    await sleep(300);
    if (!/重試/.test(await notice(page))) throw new Error('notice after the failure: ' + await notice(page));
  });
  await check('they are asked for again and the scene opens once they arrived', async () => {
    const again = await nextHeld(10);
    await page.send('Fetch.continueRequest', {requestId: again});
    await page.waitForConsole('web: scene ScanAndSubmit', 20);
    await sleep(500);
    if (await notice(page) !== '') throw new Error('the notice stayed: ' + await notice(page));
    const sound = await page.evaluate("FS.analyzePath('/app/assets/media/horn.wav').exists");
    if (!sound) throw new Error('the sounds are not in place');
  });
  await page.send('Fetch.disable');
  await check('with the files kept by the service worker, the app starts without the server', async () => {
    // Every file the worker keeps is in its cache.
    await untilValue(page, `navigator.serviceWorker.ready.then(() => caches.open('snowy-app-v1'))
        .then((c) => c.keys()).then((k) => k.length >= 8)`, true, 30);
    await stopServer();
    page.console.length = 0;
    await page.reload();
    await page.waitForConsole('web: scene', 60);
    await sleep(1000);
    await tap(page, at.start);
    await page.waitForConsole('web: scene Home', 20);
    await sleep(500);
    await tap(page, at.upload);
    await page.waitForConsole('web: scene ScanAndSubmit', 20);
  });
  await page.send('Page.close').catch(() => {});
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  const camera = option('camera');
  if (!serverBinary || !app || !camera) {
    console.error('usage: later_files_test.js --server SERVE_APP --app APP_FOLDER --camera SHEET.y4m');
    process.exit(2);
  }
  const {server, port} = await startServer(serverBinary, path.resolve(app));
  const gone = new Promise((r) => server.on('exit', r));
  const stopServer = async () => {
    server.kill();
    await gone;
  };
  const browser = await Chromium.launch({fakeCamera: path.resolve(camera)});
  try {
    await run(browser, 'http://127.0.0.1:' + port, stopServer);
  } catch (e) {
    // counted by check()
  } finally {
    await browser.close();
    await stopServer();
  }
  process.exit(checks.exitCode());
}

main().catch((e) => { console.error(e); process.exit(1); });
