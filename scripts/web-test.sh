#!/usr/bin/env bash
# The web build's tests: the engine's suites compiled for the browser and run under node, then
# the road of one entry in Debian's headless chromium with a fake camera showing the coloured
# sheet (tests/web/browser/road_test.js), at a phone's shape and as a desktop browser, served by
# the contest's own server in its try-it mode; then the assets that come after the first screen,
# with an offline start (later_files_test.js); then the page's fallback to the one-thread program
# when the threaded one's workers never load (threads_fallback_test.js).
# Builds what it needs: the web build (scripts/web-build.sh) and, in build/, the native programs
# (snowy-server: the page and the entry server on 127.0.0.1; snowy: the simulator's pictures of
# the same screens; serve_app: the page and a stand-in entry server on plain HTTP; make_y4m: the
# camera's video).
# Usage: scripts/web-test.sh        (SNOWY_JOBS sets the parallel jobs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNOWY_JOBS:-$(nproc)}

"$root/scripts/web-build.sh"
ctest --test-dir "$root/build-web" --output-on-failure -j "$jobs"
ctest --test-dir "$root/build-web-threads" --output-on-failure -j "$jobs"

# The native build (and the Debian packages it needs, on a fresh machine) when there is none yet.
if [[ ! -f $root/build/CMakeCache.txt ]]; then
  SNOWY_JOBS=$jobs "$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$root/build" -j "$jobs" --target snowy-server snowy serve_app make_y4m
out=$root/build-web/browser-test
rm -rf "$out"  # no picture of an earlier run is taken for this one's
mkdir -p "$out"
"$root/build/make_y4m" "$root/tests/fixtures/frames/sheet_on_desk.jpg" "$out/sheet.y4m" 30
node "$root/tests/web/browser/road_test.js" --server "$root/build/snowy-server" \
  --app "$root/build-web/app" --camera "$out/sheet.y4m" --snowy "$root/build/snowy" --out "$out"
node "$root/tests/web/browser/later_files_test.js" --server "$root/build/serve_app" \
  --app "$root/build-web/app" --camera "$out/sheet.y4m"
node "$root/tests/web/browser/threads_fallback_test.js" --server "$root/build/serve_app" \
  --app "$root/build-web/app"
