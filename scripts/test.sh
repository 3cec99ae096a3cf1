#!/usr/bin/env bash
# The whole test suite: a release build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the web build's tests (scripts/web-test.sh; SNOWY_WEB=0 leaves
# them out).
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
# suites under node and the road of one entry in headless chromium, served by snowy-server.
if [[ ${SNOWY_WEB:-1} != 0 ]]; then
  SNOWY_JOBS=$jobs "$root/scripts/web-test.sh"
fi
