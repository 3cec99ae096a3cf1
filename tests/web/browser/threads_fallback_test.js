// The page's choice of program when the threaded one cannot start, in Debian's headless chromium
// on a cross-origin isolated page (served by tools/serve_app): with its worker script held back
// for ever, the page does not stay blank but reloads with the one-thread program at the same
// address and starts; another tab of the same browser tries the threaded program again and runs
// it once its workers load.
//
//   node tests/web/browser/threads_fallback_test.js --server BUILD/serve_app --app BUILD-WEB/app
// Prints "N passed, M failed"; exit status 1 when something failed.
'use strict';
const {sleep, option, startServer, Checks} = require('./page_tools.js');
const path = require('path');
const {Chromium} = require('./chromium.js');

const view = {width: 390, height: 844, scale: 1, mobile: true};

const checks = new Checks();
const check = (what, fn) => checks.check(what, fn);

// The program the page runs once its app has started: {program, threads, fellBack, address}.
async function started(page, seconds) {
  const line = await page.waitForConsole(/web: threads \d+/, seconds);
  const [program, fellBack, address, isolated] = await page.evaluate(
      '[window.snowyProgram, window.snowyFellBack, location.href, window.crossOriginIsolated]');
  if (!isolated) throw new Error('the page is not cross-origin isolated');
  return {program, threads: Number(/(\d+)/.exec(line)[1]), fellBack, address};
}

async function run(browser, base) {
  const page = await browser.page();
  // Every request for the workers' script is held and never answered: the workers never load.
  let held = 0;
  browser.on((m) => {
    if (m.sessionId === page.sessionId && m.method === 'Fetch.requestPaused') ++held;
  });
  await page.send('Fetch.enable', {patterns: [{urlPattern: '*snowy-threads.worker.js*', requestStage: 'Request'}]});
  const address = base + '/app/';
  await check('workers that never load: the tab reloads with the one-thread program and starts', async () => {
    await page.open(address, view);
    // The program's download and compile, then the watchdog's 8 s, then the reload's start.
    const run = await started(page, 60);
    if (!held) throw new Error('the workers\' script was never asked for');
    if (run.program !== 'snowy' || run.threads !== 1)
      throw new Error('runs ' + run.program + ' with ' + run.threads + ' threads');
    if (!/workers did not load/.test(run.fellBack || '')) throw new Error('fell back for: ' + run.fellBack);
    if (run.address !== address) throw new Error('the address became ' + run.address);
    await page.waitForConsole('web: scene', 30);
  });
  await page.send('Fetch.disable');
  await page.send('Page.close').catch(() => {});

  await check('another tab tries the threaded program again and runs it', async () => {
    const other = await browser.page();
    await other.open(address, view);
    const run = await started(other, 60);
    if (run.program !== 'snowy-threads' || run.fellBack)
      throw new Error('runs ' + run.program + (run.fellBack ? ' (fell back: ' + run.fellBack + ')' : ''));
    await other.waitForConsole('web: scene', 30);
    // Its watchdog does not fire once the program runs.
    await sleep(9000);
    const still = await other.evaluate('[window.snowyProgram, location.href]');
    if (other.console.some((t) => /did not start/.test(t))) throw new Error('the watchdog fired on a running program');
    if (still[0] !== 'snowy-threads' || still[1] !== address) throw new Error('the tab changed: ' + still);
    await other.send('Page.close').catch(() => {});
  });
}

async function main() {
  const serverBinary = option('server');
  const app = option('app');
  if (!serverBinary || !app) {
    console.error('usage: threads_fallback_test.js --server SERVE_APP --app APP_FOLDER');
    process.exit(2);
  }
  const {server, port} = await startServer(serverBinary, path.resolve(app));
  const browser = await Chromium.launch();
  try {
    await run(browser, 'http://127.0.0.1:' + port);
  } finally {
    await browser.close();
    server.kill();
  }
  process.exit(checks.exitCode());
}

main().catch((e) => { console.error(e); process.exit(1); });
