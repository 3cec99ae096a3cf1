#!/usr/bin/env bash
# The main job: builds the app and runs `snowy demo` on a simulated device.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
"$root/build/snowy" demo --out "$root/out/demo" "$@"
