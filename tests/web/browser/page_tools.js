// Small pieces the browser tests and the browser benchmarks share: command-line options, a pause,
// tools/serve_app started on a free loopback port, and a test's list of named checks.
'use strict';
const {spawn} = require('child_process');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The value after --NAME on the command line, or the fallback.
function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

// serve_app (binary) serving the page folder app on a port of its choosing; resolves to
// {server, port} once it said where it listens.
async function startServer(binary, app) {
  const server = spawn(binary, [app, '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('serve_app did not start')), 10000);
    server.stdout.on('data', (d) => {
      const m = /listening (\d+)/.exec(d.toString());
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    server.on('exit', (code) => reject(new Error('serve_app ended: ' + code)));
  });
  return {server, port};
}

// What the app's frames cost in this browser: the main loop's own time per frame over `ms`, as
// {frames, median, p95} (milliseconds). A figure for the notes, not a pass or fail.
function frameTimes(page, ms) {
  return page.evaluate(`new Promise((resolve) => {
    const times = [];
    let start = 0;
    Module.preMainLoop = () => { start = performance.now(); };
    Module.postMainLoop = () => { times.push(performance.now() - start); };
    setTimeout(() => {
      Module.preMainLoop = Module.postMainLoop = undefined;
      times.sort((a, b) => a - b);
      const at = (q) => times.length ? times[Math.min(times.length - 1, Math.floor(q * times.length))] : 0;
      resolve({frames: times.length, median: +at(0.5).toFixed(1), p95: +at(0.95).toFixed(1)});
    }, ${ms});
  })`);
}

// A browser test's named checks: each prints "ok" or "FAIL" with its reason. With
// stopAtFailure, a failed check also throws, for tests whose later steps build on the earlier
// ones. exitCode() prints "N passed, M failed" and is 1 when something failed or nothing ran.
class Checks {
  constructor({stopAtFailure = false} = {}) {
    this.stopAtFailure = stopAtFailure;
    this.results = [];
  }

  async check(what, fn) {
    try {
      await fn();
      this.results.push(true);
      console.log('ok   ' + what);
    } catch (e) {
      this.results.push(false);
      console.log('FAIL ' + what + '\n     ' + e.message.split('\n').join('\n     '));
      if (this.stopAtFailure) throw e;
    }
  }

  exitCode() {
    const failed = this.results.filter((ok) => !ok).length;
    console.log((this.results.length - failed) + ' passed, ' + failed + ' failed');
    return failed || this.results.length === 0 ? 1 : 0;
  }
}

module.exports = {sleep, option, startServer, frameTimes, Checks};
