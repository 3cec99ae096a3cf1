// Debian's headless chromium driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe: requests on fd 3, replies and events on fd 4, NUL-terminated JSON),
// so that no WebSocket client is needed.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Chromium {
  // options: {fakeCamera: y4m path or '', refuseCamera: the user says no to the camera,
  //           args: []}
  static async launch(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'snowy-chromium-'));
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
                  // A container's small /dev/shm would end the renderer of a large canvas.
                  '--disable-dev-shm-usage',
                  '--user-data-dir=' + profile, '--autoplay-policy=no-user-gesture-required',
                  options.refuseCamera ? '--deny-permission-prompts' : '--use-fake-ui-for-media-stream'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    if (options.fakeCamera) {
      args.push('--use-fake-device-for-media-stream',
                '--use-file-for-fake-video-capture=' + options.fakeCamera);
    }
    args.push(...(options.args || []), 'about:blank');
    const child = spawn(options.binary || '/usr/bin/chromium', args,
                        {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    child.stderr.on('data', () => {});
    const browser = new Chromium(child, profile);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  dispatch(message) {
    if (message.id && this.waiting.has(message.id)) {
      const {resolve, reject, method} = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (message.error) reject(new Error(method + ': ' + message.error.message));
      else resolve(message.result);
      return;
    }
    for (const l of this.listeners) l(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject, method}));
  }

  on(listener) { this.listeners.push(listener); }

  // A new page (tab) with its own session.
  async page() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    return new Page(this, sessionId, targetId);
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch (e) {}
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    // Its helper processes may still write into the profile for a moment.
    for (let i = 0; i < 20; ++i) {
      try { fs.rmSync(this.profile, {recursive: true, force: true}); return; } catch (e) {
        await new Promise((r) => setTimeout(r, 200));
      }
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
    this.consoleWaiters = [];
    this.bytesReceived = 0;  // encoded bytes of every finished request (what the network carried)
    browser.on((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Network.loadingFinished') {
        this.bytesReceived += m.params.encodedDataLength || 0;
      } else if (m.method === 'Runtime.consoleAPICalled') {
        const text = m.params.args.map((a) => a.value !== undefined ? String(a.value) : (a.description || '')).join(' ');
        this.console.push(text);
        if (process.env.SNOWY_BROWSER_LOG) console.error('     console: ' + text);
        for (const w of this.consoleWaiters.slice()) if (w.test(text)) w.resolve(text);
      } else if (m.method === 'Runtime.exceptionThrown') {
        const text = 'exception: ' + (m.params.exceptionDetails.exception ? m.params.exceptionDetails.exception.description : m.params.exceptionDetails.text);
        this.console.push(text);
        if (process.env.SNOWY_BROWSER_LOG) console.error('     console: ' + text);
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async open(url, {width = 390, height = 844, scale = 3, mobile = true} = {}) {
    await this.send('Runtime.enable');
    await this.send('Page.enable');
    await this.send('Network.enable');
    await this.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: scale, mobile});
    if (mobile) await this.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    await this.send('Page.navigate', {url});
  }

  // Resolves with the first console line (from now on, or already seen when `seen` is true)
  // that matches `pattern`; rejects after `seconds`.
  waitForConsole(pattern, seconds = 60, seen = true) {
    const test = (t) => (pattern instanceof RegExp ? pattern.test(t) : t.includes(pattern));
    if (seen) {
      const found = this.console.find(test);
      if (found) return Promise.resolve(found);
    }
    return new Promise((resolve, reject) => {
      const waiter = {test, resolve: (t) => { clearTimeout(timer); this.consoleWaiters.splice(this.consoleWaiters.indexOf(waiter), 1); resolve(t); }};
      const timer = setTimeout(() => {
        this.consoleWaiters.splice(this.consoleWaiters.indexOf(waiter), 1);
        reject(new Error('no console line ' + pattern + ' within ' + seconds + ' s; last lines:\n  ' + this.console.slice(-15).join('\n  ')));
      }, seconds * 1000);
      this.consoleWaiters.push(waiter);
    });
  }

  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) throw new Error('evaluate: ' + (r.exceptionDetails.exception ? r.exceptionDetails.exception.description : r.exceptionDetails.text));
    return r.result.value;
  }

  // A tap with one finger at CSS pixels (x, y).
  async tap(x, y) {
    const point = [{x, y, id: 1}];
    await this.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: point});
    await new Promise((r) => setTimeout(r, 80));
    await this.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  }

  async type(text) { await this.send('Input.insertText', {text}); }

  async screenshot(file) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async reload() { await this.send('Page.reload', {ignoreCache: false}); }
}

module.exports = {Chromium};
