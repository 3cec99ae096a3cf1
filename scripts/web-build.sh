#!/usr/bin/env bash
# Builds the app for the browser: installs what the web build needs from Debian (emscripten, the
# tools that unpack and prepare source packages, headless chromium for the tests), builds the
# web libraries once into a cache outside the clone (scripts/web-deps.sh, and --threads for the
# threaded flavour), then configures (cmake --preset web) and builds into build-web/, then the
# threaded flavour (cmake --preset web-threads) into build-web-threads/. The page is
# build-web/app/, with both programs.
# Usage: scripts/web-build.sh [cmake options...]        (SNOWY_JOBS sets the parallel jobs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SNOWY_JOBS:-$(nproc)}

packages=(
  emscripten nodejs  # clang 14, libc++ 13, binaryen; node runs the engine's suites
  cmake ninja-build googletest  # the web build itself, and gtest's sources for the suites
  dpkg-dev tcl  # apt-get source unpacks; SQLite's amalgamation is generated with tclsh
  fonts-wqy-microhei python3-fonttools  # the font, and the subset of it that the page preloads
  brotli  # the page's files are sent brotli-compressed where the browser takes it
  chromium  # the browser test (headless)
)
"$root/scripts/install-packages.sh" "${packages[@]}"

export NODE_PATH=/usr/share/nodejs
deps=$(SNOWY_JOBS=$jobs "$root/scripts/web-deps.sh")
cd "$root"
cmake --preset web -DSNOWY_WEB_DEPS="$deps" "$@"
cmake --build build-web -j "$jobs"
# The threaded flavour, with its own libraries, in its own folder; its program joins the same
# page folder.
threaded_deps=$(SNOWY_JOBS=$jobs "$root/scripts/web-deps.sh" --threads)
cmake --preset web-threads -DSNOWY_WEB_DEPS="$threaded_deps" "$@"
cmake --build build-web-threads -j "$jobs"
