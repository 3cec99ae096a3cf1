#!/usr/bin/env bash
# The app's speed and download in headless chromium on one core (bench/web/web_bench.js): start-up
# and bytes to the first screen, home and AR frame times, sheet detection, the capture's frame.
# Runs against a built page folder (build-web/app by default, or any other given); builds the
# native helpers it needs in build/ (serve_app, make_y4m) when they are missing. Browser and
# server run on core 14 under the machine's lock for browser measurements (SNOWY_BENCH_CORE to
# choose another core).
# Usage: scripts/web-bench.sh [APP_FOLDER] [web_bench.js options: --views phone,desktop
#        --seconds 3 --runs 20 --accept-encoding gzip --query ?threads=N|off]
# serve_app sends the cross-origin isolation headers: the page runs the threaded program with a
# thread per core (at most 4) unless the query says otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$root/build-web/app
if [[ $# -gt 0 && $1 != --* ]]; then
  app=$(cd "$1" && pwd)
  shift
fi
[[ -f $app/index.html ]] || { echo "no page in $app (scripts/web-build.sh builds build-web/app)" >&2; exit 2; }
core=${SNOWY_BENCH_CORE:-14}

if [[ ! -x $root/build/serve_app || ! -x $root/build/make_y4m ]]; then
  [[ -f $root/build/CMakeCache.txt ]] ||
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$root/build" -j "${SNOWY_JOBS:-4}" --target serve_app make_y4m
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$root/build/make_y4m" "$root/tests/fixtures/frames/sheet_on_desk.jpg" "$out/sheet.y4m" 30 >/dev/null
flock /tmp/snowy-webbench.lock taskset -c "$core" node "$root/bench/web/web_bench.js" \
  --server "$root/build/serve_app" --app "$app" --camera "$out/sheet.y4m" "$@"
