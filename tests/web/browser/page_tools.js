// Small pieces the browser tests and the browser benchmarks share: command-line options, a pause,
// and tools/serve_app started on a free loopback port.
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

module.exports = {sleep, option, startServer};
