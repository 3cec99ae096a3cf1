#!/usr/bin/env bash
# The whole test suite: a release build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; with SNOWY_WEB=1, then the web build's tests (scripts/web-test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNOWY_JOBS:-$(nproc)}

# The benchmarks are built too (not run), so that they keep compiling.
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DSNOWY_BENCH=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

"$root/scripts/setup.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSNOWY_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"

# The web build (emscripten, its libraries cached outside the clone) and its tests: the engine's
# suites under node and the road of one entry in headless chromium. Asked for with SNOWY_WEB=1
# until every change is tried against it too (README, "The app in a phone's browser").
if [[ ${SNOWY_WEB:-0} == 1 ]]; then
  SNOWY_JOBS=$jobs "$root/scripts/web-test.sh"
fi
