// The browser's side of the web back ends (an emscripten JavaScript library). The C++ side
// pulls from it once a frame (events, typed text, camera frames, fetch replies) and pushes to it
// (the screen's pixels, the text box, the wake lock), so that nothing reaches the app between
// frames behind its back.

var SnowyWebLibrary = {
  $SNOWY__postset: 'SNOWY.init();',
  $SNOWY: {
    events: [],     // [kind, finger, x, y] in canvas pixels; kind 0 down, 1 move, 2 up, 3 cancel
    typed: '',      // text typed into the hidden input since the last frame
    erased: 0,      // backspaces since the last frame
    keys: [],       // [name, down]
    replies: [],    // finished fetches: {id, status, type, body, error}
    camera: null,   // {state, video, canvas, context, stream, error, frames}
    audio: null,
    wakeLock: null,
    storageDirty: false,
    storageBusy: false,
    focused: true,
    canvas: null,
    input: null,

    init: function() {
      if (typeof document === 'undefined') return;
      SNOWY.canvas = document.getElementById('screen');
      SNOWY.input = document.getElementById('text');
      if (!SNOWY.canvas) return;
      var canvas = SNOWY.canvas;
      var point = function(t) {
        var r = canvas.getBoundingClientRect();
        var sx = canvas.width / (r.width || 1), sy = canvas.height / (r.height || 1);
        return [(t.clientX - r.left) * sx, (t.clientY - r.top) * sy];
      };
      var touches = function(kind) {
        return function(e) {
          e.preventDefault();
          SNOWY.startAudio();
          for (var i = 0; i < e.changedTouches.length; ++i) {
            var t = e.changedTouches[i], p = point(t);
            SNOWY.events.push([kind, t.identifier + 1, p[0], p[1]]);
          }
        };
      };
      canvas.addEventListener('touchstart', touches(0), {passive: false});
      canvas.addEventListener('touchmove', touches(1), {passive: false});
      canvas.addEventListener('touchend', touches(2), {passive: false});
      canvas.addEventListener('touchcancel', touches(3), {passive: false});
      // A mouse (or a pen) is one finger, number 0; touches are numbered from 1.
      var held = false;
      canvas.addEventListener('pointerdown', function(e) {
        if (e.pointerType === 'touch') return;
        held = true;
        SNOWY.startAudio();
        try { canvas.setPointerCapture(e.pointerId); } catch (err) {}  // moves outside still count
        var p = point(e);
        SNOWY.events.push([0, 0, p[0], p[1]]);
      });
      canvas.addEventListener('pointermove', function(e) {
        if (e.pointerType === 'touch' || !held) return;
        var p = point(e);
        SNOWY.events.push([1, 0, p[0], p[1]]);
      });
      var lift = function(kind) {
        return function(e) {
          if (e.pointerType === 'touch' || !held) return;
          held = false;
          var p = point(e);
          SNOWY.events.push([kind, 0, p[0], p[1]]);
        };
      };
      canvas.addEventListener('pointerup', lift(2));
      canvas.addEventListener('pointercancel', lift(3));
      if (SNOWY.input) {
        var input = SNOWY.input;
        // The hidden input keeps one space, so that a backspace has something to take and is seen.
        var reset = function() { input.value = ' '; input.setSelectionRange(1, 1); };
        reset();
        input.addEventListener('input', function(e) {
          if (e.isComposing) return;  // the input method is still composing
          var v = input.value;
          if (v.length === 0) SNOWY.erased++;
          else if (v.length > 1) SNOWY.typed += v.substring(1);
          reset();
        });
        input.addEventListener('compositionend', function() {
          var v = input.value;
          if (v.length > 1) SNOWY.typed += v.substring(1);
          reset();
        });
        input.addEventListener('keydown', function(e) {
          if (e.key === 'Enter') { SNOWY.keys.push(['Return', 1]); SNOWY.keys.push(['Return', 0]); }
        });
      }
      var notice = document.getElementById('notice');
      if (notice) notice.addEventListener('click', function() { notice.hidden = true; });
      document.addEventListener('visibilitychange', function() {
        SNOWY.focused = document.visibilityState === 'visible';
        if (!SNOWY.focused) SNOWY.flushStorage();
        else if (SNOWY.wakeWanted) SNOWY.lockScreen(true);
      });
      window.addEventListener('pagehide', function() { SNOWY.flushStorage(); });
    },

    // Every frame is drawn in software on one core: at a phone's full pixel ratio (1170 x 2532
    // at 3) that is more than a frame's time. The app's screens are designed 750 pixels wide, so
    // a canvas of that short side shows all they hold. The page's address can set another bound
    // (?pixels=N; 0 for the full ratio).
    shortSide: 750,
    canvasScale: function(cssWidth, cssHeight, ratio) {
      var bound = SNOWY.shortSide;
      var asked = /[?&]pixels=(\d+)/.exec(typeof location === 'undefined' ? '' : location.search);
      if (asked) bound = Number(asked[1]);
      var short = Math.max(1, Math.min(cssWidth, cssHeight));
      return bound > 0 ? Math.min(ratio, Math.max(1, bound / short)) : ratio;
    },

    // How the screen reaches the canvas: a 2D image (putImageData), or, asked for by the page's
    // address (?present=webgl) and where the browser has it, a WebGL texture drawn over the
    // canvas. Headless chromium without a GPU draws WebGL in software, where it costs more than
    // the 2D image (measured: notes of the frame's speed), so the 2D image is the default.
    choosePresenter: function(canvas) {
      var asked = typeof location !== 'undefined' && /[?&]present=webgl\b/.test(location.search);
      if (!asked) return '2d';
      var gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false,
                                           stencil: false, preserveDrawingBuffer: false});
      if (!gl) return '2d';
      var shader = function(kind, text) {
        var s = gl.createShader(kind);
        gl.shaderSource(s, text);
        gl.compileShader(s);
        return s;
      };
      var program = gl.createProgram();
      gl.attachShader(program, shader(gl.VERTEX_SHADER,
          'attribute vec2 p; varying vec2 uv; void main() { uv = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
      gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
          'precision mediump float; uniform sampler2D t; varying vec2 uv; void main() { gl_FragColor = texture2D(t, uv); }'));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return '2d';
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      var at = gl.getAttribLocation(program, 'p');
      gl.enableVertexAttribArray(at);
      gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      SNOWY.gl = gl;
      return 'webgl';
    },
    presentWebGL: function(rgba, width, height) {
      var gl = SNOWY.gl;
      gl.viewport(0, 0, width, height);
      if (SNOWY.glWidth !== width || SNOWY.glHeight !== height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        SNOWY.glWidth = width;
        SNOWY.glHeight = height;
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      }
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },

    // The camera's picture without a canvas: the video's frame converted to RGBA by the browser
    // (VideoFrame.copyTo) into a buffer of the page's, while the app goes on; the frame after
    // takes it. A browser that cannot (no conversion to RGBA: an older one ignores the format and
    // would copy its own planes) falls back to drawing the video into a canvas and reading it
    // back; so does a frame that cannot be had just now (that frame only). 1 when `out` got a
    // new picture; -1: use the canvas for this frame.
    copyVideoFrame: function(cam, out, width, height) {
      var video = cam.video, bytes = width * height * 4;
      if (!cam.copying && video.currentTime !== cam.time) {
        var frame = null;
        try { frame = new VideoFrame(video); } catch (e) {}
        if (!frame) return -1;
        var fits = false;
        try {
          fits = frame.visibleRect.width === width && frame.visibleRect.height === height &&
                 frame.allocationSize({format: 'RGBA'}) === bytes;
        } catch (e) {}
        if (!fits) {
          frame.close();
          if (frame.visibleRect && frame.visibleRect.width === width) cam.noVideoFrame = true;
          return -1;
        }
        cam.time = video.currentTime;
        var into = cam.spare && cam.spare.length === bytes ? cam.spare : new Uint8Array(bytes);
        cam.spare = null;
        cam.copying = true;
        frame.copyTo(into, {format: 'RGBA'}).then(function(layout) {
          if (layout.length === 1) cam.ready = into;
          else cam.noVideoFrame = true;
        }, function() { cam.noVideoFrame = true; }).finally(function() {
          frame.close();
          cam.copying = false;
        });
      }
      var ready = cam.ready;
      if (!ready || ready.length !== bytes) return 0;
      HEAPU8.set(ready, out);
      cam.ready = null;
      cam.spare = ready;
      return 1;
    },

    startAudio: function() {
      if (SNOWY.audio && SNOWY.audio.state === 'suspended') SNOWY.audio.resume();
    },

    // IndexedDB behind the persistent folder: written back after every frame that wrote to it.
    flushStorage: function() {
      if (!SNOWY.storageDirty || typeof IDBFS === 'undefined') return;
      if (SNOWY.storageBusy) return;  // the running sync's end starts the next one
      SNOWY.storageDirty = false;
      SNOWY.storageBusy = true;
      FS.syncfs(false, function(err) {
        SNOWY.storageBusy = false;
        if (err) { console.error('snowy: the persistent folder was not saved: ' + err); SNOWY.storageDirty = true; }
        if (SNOWY.storageDirty) SNOWY.flushStorage();
      });
    },

    // The assets fetched after the first screen (snowy-more.json lists where each file lies in
    // snowy-more.data): state 0 not asked, 1 arriving, 2 in place, 3 failed (asked again, a few
    // seconds after the failure, while a scene waits for them).
    later: {state: 0, asked: -1e9},
    loadLater: function() {
      var later = SNOWY.later;
      if (later.state === 1 || later.state === 2) return;
      var now = performance.now();
      if (later.state === 3 && now - later.asked < 3000) return;
      later.asked = now;
      later.state = 1;
      var get = function(name, kind) {
        return fetch(name).then(function(r) {
          if (!r.ok) throw new Error(name + ': HTTP ' + r.status);
          return kind === 'json' ? r.json() : r.arrayBuffer();
        });
      };
      Promise.all([get('snowy-more.json', 'json'), get('snowy-more.data', 'bytes')]).then(function(got) {
        var list = got[0], bytes = new Uint8Array(got[1]);
        if (bytes.length !== list.remote_package_size) throw new Error('snowy-more.data: ' + bytes.length + ' bytes, not ' + list.remote_package_size);
        list.files.forEach(function(f) {
          FS.mkdirTree(f.filename.substring(0, f.filename.lastIndexOf('/')));
          FS.writeFile(f.filename, bytes.subarray(f.start, f.end));
        });
        later.state = 2;
        SNOWY.keepOffline();
      }).catch(function(e) {
        later.state = 3;
        later.asked = performance.now();  // the next try a few seconds after the failure
        console.error('snowy: the app\'s other files did not arrive: ' + e);
      });
    },

    // The service worker keeps the app's files for a start without a network. It is registered
    // once the page has all it needs, so that what it fetches for its cache does not compete
    // with the first screen (it then finds them in the browser's cache).
    keepOffline: function() {
      if (typeof navigator === 'undefined' || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
      // Told the program the page runs (web/shell.html), it keeps only that program's files.
      var program = (typeof window !== 'undefined' && window.snowyProgram) || 'snowy';
      navigator.serviceWorker.register('service-worker.js?program=' + program).catch(function() {});
    },

    wakeWanted: false,
    lockScreen: function(on) {
      SNOWY.wakeWanted = on;
      if (typeof navigator === 'undefined' || !navigator.wakeLock) return;
      if (on && !SNOWY.wakeLock) {
        navigator.wakeLock.request('screen').then(function(lock) {
          SNOWY.wakeLock = lock;
          lock.addEventListener('release', function() { SNOWY.wakeLock = null; });
        }).catch(function() {});
      } else if (!on && SNOWY.wakeLock) {
        SNOWY.wakeLock.release();
        SNOWY.wakeLock = null;
      }
    }
  },

  // --- Screen -------------------------------------------------------------------------------
  snowy_web_screen_size__deps: ['$SNOWY'],
  // The canvas's pixels (the device's screen): the page's CSS size times the pixel ratio, with
  // the short side held to SNOWY.shortSide pixels where the ratio would make it longer (never
  // under one pixel per CSS pixel); the browser scales the canvas to the screen.
  snowy_web_screen_size: function(width, height, orientation) {
    var scale = SNOWY.canvasScale(window.innerWidth, window.innerHeight, window.devicePixelRatio || 1);
    var w = Math.max(1, Math.round(window.innerWidth * scale));
    var h = Math.max(1, Math.round(window.innerHeight * scale));
    var type = (screen.orientation && screen.orientation.type) || (w > h ? 'landscape-primary' : 'portrait-primary');
    var o = {'portrait-primary': 1, 'portrait-secondary': 2, 'landscape-primary': 3, 'landscape-secondary': 4}[type] || 1;
    HEAP32[width >> 2] = w;
    HEAP32[height >> 2] = h;
    HEAP32[orientation >> 2] = o;
  },

  snowy_web_present__deps: ['$SNOWY'],
  snowy_web_present: function(pixels, width, height) {
    var canvas = SNOWY.canvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      SNOWY.image = null;
    }
    var bytes = width * height * 4;
    if (SNOWY.presenter === undefined) SNOWY.presenter = SNOWY.choosePresenter(canvas);
    if (SNOWY.presenter === 'webgl') return SNOWY.presentWebGL(HEAPU8.subarray(pixels, pixels + bytes), width, height);
    if (!SNOWY.context) SNOWY.context = canvas.getContext('2d', {alpha: false});
    if (typeof SharedArrayBuffer === 'undefined' || !(HEAPU8.buffer instanceof SharedArrayBuffer)) {
      // The picture straight from the module's memory, with no copy of its own (a view made anew
      // each frame: the memory may have grown since).
      var view = new Uint8ClampedArray(HEAPU8.buffer, pixels, bytes);
      SNOWY.context.putImageData(new ImageData(view, width, height), 0, 0);
      return;
    }
    // Shared memory (a build with threads) cannot back an ImageData: copied.
    if (!SNOWY.image) SNOWY.image = SNOWY.context.createImageData(width, height);
    SNOWY.image.data.set(HEAPU8.subarray(pixels, pixels + bytes));
    SNOWY.context.putImageData(SNOWY.image, 0, 0);
  },

  snowy_web_focused__deps: ['$SNOWY'],
  snowy_web_focused: function() { return SNOWY.focused ? 1 : 0; },

  snowy_web_wake_lock__deps: ['$SNOWY'],
  snowy_web_wake_lock: function(on) { SNOWY.lockScreen(!!on); },

  // --- Input --------------------------------------------------------------------------------
  // Up to `max` events as (kind, finger, x, y) float quadruples; returns how many.
  snowy_web_take_touches__deps: ['$SNOWY'],
  snowy_web_take_touches: function(out, max) {
    var n = Math.min(max, SNOWY.events.length);
    for (var i = 0; i < n; ++i) {
      var e = SNOWY.events[i];
      HEAPF32[(out >> 2) + i * 4] = e[0];
      HEAPF32[(out >> 2) + i * 4 + 1] = e[1];
      HEAPF32[(out >> 2) + i * 4 + 2] = e[2];
      HEAPF32[(out >> 2) + i * 4 + 3] = e[3];
    }
    SNOWY.events.splice(0, n);
    return n;
  },

  // The text typed since the last call (UTF-8 into `out`, at most `size` - 1 bytes) and the
  // backspaces; returns the backspaces.
  snowy_web_take_text__deps: ['$SNOWY'],
  snowy_web_take_text: function(out, size) {
    stringToUTF8(SNOWY.typed, out, size);
    SNOWY.typed = '';
    var erased = SNOWY.erased;
    SNOWY.erased = 0;
    return erased;
  },

  // Shows the hidden input over the app's focused text box (canvas pixels), or hides it.
  snowy_web_text_box__deps: ['$SNOWY'],
  snowy_web_text_box: function(focused, x, y, w, h) {
    var input = SNOWY.input, canvas = SNOWY.canvas;
    if (!input || !canvas) return;
    if (!focused) {
      if (document.activeElement === input) input.blur();
      return;
    }
    var r = canvas.getBoundingClientRect();
    var sx = r.width / canvas.width, sy = r.height / canvas.height;
    input.style.left = (r.left + x * sx) + 'px';
    input.style.top = (r.top + y * sy) + 'px';
    input.style.width = Math.max(1, w * sx) + 'px';
    input.style.height = Math.max(1, h * sy) + 'px';
    if (document.activeElement !== input) input.focus({preventScroll: true});
  },

  // --- Network ------------------------------------------------------------------------------
  snowy_web_fetch__deps: ['$SNOWY'],
  // `timeout_ms` bounds the whole request and `max_bytes` its reply body (0: no bound). An empty
  // content type or accept sends no such header (fetch's own Accept is then */*).
  snowy_web_fetch: function(id, method, url, type, accept, body, length, timeout_ms, max_bytes) {
    var init = {method: UTF8ToString(method), credentials: 'same-origin', cache: 'no-store',
                headers: {}};
    var contentType = UTF8ToString(type), accepted = UTF8ToString(accept);
    if (contentType) init.headers['Content-Type'] = contentType;
    if (accepted) init.headers['Accept'] = accepted;
    if (length > 0 || init.method === 'POST') init.body = HEAPU8.slice(body, body + length);
    var timer = null, timedOut = false;
    if (timeout_ms > 0 && typeof AbortController !== 'undefined') {
      var abort = new AbortController();
      init.signal = abort.signal;
      timer = setTimeout(function() { timedOut = true; abort.abort(); }, timeout_ms);
    }
    var fail = function(error) {
      SNOWY.replies.push({id: id, status: 0, type: '', body: new Uint8Array(0), error: error});
    };
    var tooLarge = 'the reply is larger than ' + max_bytes + ' bytes';
    fetch(UTF8ToString(url), init).then(function(reply) {
      var declared = Number(reply.headers.get('Content-Length'));
      if (max_bytes > 0 && declared > max_bytes) {
        if (init.signal) abort.abort();
        return fail(tooLarge);
      }
      return reply.arrayBuffer().then(function(bytes) {
        if (max_bytes > 0 && bytes.byteLength > max_bytes) return fail(tooLarge);
        SNOWY.replies.push({id: id, status: reply.status, type: reply.headers.get('Content-Type') || '',
                            body: new Uint8Array(bytes), error: ''});
      });
    }).catch(function(e) {
      fail(timedOut ? 'the request took longer than ' + (timeout_ms / 1000) + ' s'
                    : 'the request failed (' + (e && e.message ? e.message : e) + ')');
    }).finally(function() { if (timer) clearTimeout(timer); });
  },

  // The next finished fetch: its id (0: none), with status and sizes written to `info`
  // (status, type bytes, body bytes, error bytes); snowy_web_reply_bytes then copies them out.
  snowy_web_next_reply__deps: ['$SNOWY'],
  snowy_web_next_reply: function(info) {
    if (!SNOWY.replies.length) return 0;
    var r = SNOWY.replies[0];
    r.typeBytes = lengthBytesUTF8(r.type);
    r.errorBytes = lengthBytesUTF8(r.error);
    HEAP32[info >> 2] = r.status;
    HEAP32[(info >> 2) + 1] = r.typeBytes;
    HEAP32[(info >> 2) + 2] = r.body.length;
    HEAP32[(info >> 2) + 3] = r.errorBytes;
    return r.id;
  },

  snowy_web_reply_bytes__deps: ['$SNOWY'],
  snowy_web_reply_bytes: function(type, body, error) {
    var r = SNOWY.replies.shift();
    stringToUTF8(r.type, type, r.typeBytes + 1);
    HEAPU8.set(r.body, body);
    stringToUTF8(r.error, error, r.errorBytes + 1);
  },

  // --- Storage ------------------------------------------------------------------------------
  snowy_web_storage_written__deps: ['$SNOWY'],
  snowy_web_storage_written: function() { SNOWY.storageDirty = true; },

  snowy_web_flush_storage__deps: ['$SNOWY'],
  snowy_web_flush_storage: function() { SNOWY.flushStorage(); },

  // --- Camera -------------------------------------------------------------------------------
  // Asks for the rear camera (once); its state: 0 not asked, 1 asking, 2 running, 3 refused or
  // missing (snowy_web_camera_error says why).
  snowy_web_camera_start__deps: ['$SNOWY'],
  snowy_web_camera_start: function(width, height) {
    if (SNOWY.camera) return;
    var cam = SNOWY.camera = {state: 1, error: '', video: null, canvas: null, context: null, time: -1};
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      cam.state = 3;
      cam.error = '這個瀏覽器不讓網頁使用相機（網頁要用 HTTPS 打開）';
      return;
    }
    navigator.mediaDevices.getUserMedia({
      audio: false,
      video: {facingMode: 'environment', width: {ideal: width}, height: {ideal: height}}
    }).then(function(stream) {
      var video = document.createElement('video');
      video.muted = true;
      video.playsInline = true;
      video.srcObject = stream;
      cam.stream = stream;
      cam.video = video;
      return video.play().then(function() { cam.state = 2; });
    }).catch(function(e) {
      cam.state = 3;
      cam.error = (e && e.name === 'NotAllowedError') ? '沒有獲准使用相機'
                : (e && e.name === 'NotFoundError') ? '這台裝置沒有相機'
                : '相機無法啟動（' + (e && e.message ? e.message : e) + '）';
    });
  },

  snowy_web_camera_state__deps: ['$SNOWY'],
  snowy_web_camera_state: function() { return SNOWY.camera ? SNOWY.camera.state : 0; },

  snowy_web_camera_error__deps: ['$SNOWY'],
  snowy_web_camera_error: function(out, size) {
    stringToUTF8(SNOWY.camera ? SNOWY.camera.error : '', out, size);
  },

  // The camera picture's size into `size` (width, height); 0 while there is none.
  snowy_web_camera_size__deps: ['$SNOWY'],
  snowy_web_camera_size: function(size) {
    var cam = SNOWY.camera;
    if (!cam || cam.state !== 2 || !cam.video.videoWidth) return 0;
    HEAP32[size >> 2] = cam.video.videoWidth;
    HEAP32[(size >> 2) + 1] = cam.video.videoHeight;
    return 1;
  },

  // Copies the newest camera picture (RGBA, the size snowy_web_camera_size told) into `out`;
  // 0 when the camera has shown nothing new since the last copy.
  snowy_web_camera_frame__deps: ['$SNOWY'],
  snowy_web_camera_frame: function(out, width, height) {
    var cam = SNOWY.camera;
    if (!cam || cam.state !== 2) return 0;
    var video = cam.video;
    if (!cam.noVideoFrame && typeof VideoFrame !== 'undefined') {
      var copied = SNOWY.copyVideoFrame(cam, out, width, height);
      if (copied >= 0) return copied;
    }
    if (video.currentTime === cam.time) return 0;
    cam.time = video.currentTime;
    if (!cam.canvas || cam.canvas.width !== width || cam.canvas.height !== height) {
      cam.canvas = document.createElement('canvas');
      cam.canvas.width = width;
      cam.canvas.height = height;
      cam.context = cam.canvas.getContext('2d', {willReadFrequently: true});
    }
    cam.context.drawImage(video, 0, 0, width, height);
    HEAPU8.set(cam.context.getImageData(0, 0, width, height).data, out);
    return 1;
  },

  // --- Sound --------------------------------------------------------------------------------
  // Starts Web Audio (suspended until the first touch, as browsers require); the sample rate.
  snowy_web_audio_open__deps: ['$SNOWY'],
  snowy_web_audio_open: function(mix) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var audio = SNOWY.audio = new Context();
    var frames = 2048;
    var buffer = _malloc(frames * 8);
    var node = audio.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = function(e) {
      var n = e.outputBuffer.length;
      {{{ makeDynCall('vii', 'mix') }}}(buffer, n);
      var samples = HEAPF32.subarray(buffer >> 2, (buffer >> 2) + n * 2);
      var left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
      for (var i = 0; i < n; ++i) { left[i] = samples[2 * i]; right[i] = samples[2 * i + 1]; }
    };
    node.connect(audio.destination);
    SNOWY.audioNode = node;
    return audio.sampleRate;
  },

  // --- Font -------------------------------------------------------------------------------
  // The full font, fetched the first time a text needs a character the page's subset lacks:
  // synchronously, since the glyph is being drawn now (the one pause of a rare name), into
  // `path` of the virtual file system. 1 when it is there.
  snowy_web_load_font: function(url, path) {
    try {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', UTF8ToString(url), false);
      xhr.overrideMimeType('text/plain; charset=x-user-defined');  // bytes as they are
      xhr.send(null);
      if (xhr.status !== 200) return 0;
      var text = xhr.responseText, bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
      var file = UTF8ToString(path);
      FS.mkdirTree(file.substring(0, file.lastIndexOf('/')));
      FS.writeFile(file, bytes);
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // --- Gallery and links --------------------------------------------------------------------
  // The picture goes to the phone's share sheet (where "save image" puts it into the gallery),
  // or is downloaded where there is none.
  snowy_web_save_png__deps: ['$SNOWY'],
  snowy_web_save_png: function(name, bytes, length) {
    var fileName = UTF8ToString(name);
    var blob = new Blob([HEAPU8.slice(bytes, bytes + length)], {type: 'image/png'});
    var download = function() {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = fileName;
      document.body.appendChild(a);
      a.click();
      setTimeout(function() { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    };
    try {
      var file = new File([blob], fileName, {type: 'image/png'});
      if (navigator.canShare && navigator.canShare({files: [file]})) {
        navigator.share({files: [file]}).catch(function(e) {
          if (!e || e.name !== 'AbortError') download();
        });
        return;
      }
    } catch (e) {}
    download();
  },

  snowy_web_open_url: function(url) {
    window.open(UTF8ToString(url), '_blank', 'noopener');
  },

  // Shows a plain message over the app (or clears it with "").
  // Starts fetching the assets that come after the first screen (again after a failure); their
  // state (SNOWY.later: 0 not asked, 1 arriving, 2 in place, 3 failed).
  snowy_web_load_later__deps: ['$SNOWY'],
  snowy_web_load_later: function() { SNOWY.loadLater(); },
  snowy_web_later_state__deps: ['$SNOWY'],
  snowy_web_later_state: function() { return SNOWY.later.state; },

  snowy_web_notice: function(text) {
    var box = document.getElementById('notice');
    if (!box) return;
    var t = UTF8ToString(text);
    box.textContent = t;
    box.hidden = !t;
  }
};

autoAddDeps(SnowyWebLibrary, '$SNOWY');
mergeInto(LibraryManager.library, SnowyWebLibrary);
