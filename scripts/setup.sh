#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and builds
# into the given build folder. Usage: scripts/setup.sh BUILD_DIR [cmake options...]
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libsqlite3-dev libpng-dev libdeflate-dev libturbojpeg0-dev libfreetype-dev
  libhwy-dev  # portable SIMD for the vector kernels
  fonts-wqy-microhei
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev libexpat1-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev xvfb  # the app in a window (snowy run) and its tests
  libopencv-dev  # sheet detection and the camera sources; the benchmarks' reference warp
  opencv-doc  # real photographs with true homographies (graffiti, box) for the capture tests
  libpq-dev postgresql python3  # the entry server's PostgreSQL storage and its test cluster
  chromium chromium-driver python3-selenium openssl  # the moderators' page in a real browser
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"

build_dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j "${SNOWY_JOBS:-$(nproc)}"
