#!/usr/bin/env bash
# Builds the vector kernels' byte-for-byte tests for 64-bit ARM (NEON) with Debian's cross compiler
# and runs them under qemu-user: every build of each kernel against its scalar twin, as on x86-64;
# then tools/kernel_timing's rough vector / scalar timings (emulated: they compare the twins, they
# do not time a phone). Not part of the default test command (it needs the cross tool chain and an
# ARM copy of Highway's runtime library).
#
# Usage: scripts/arm-kernel-test.sh HWY_ARM64_ROOT [BUILD_DIR] [gtest options...]
#   HWY_ARM64_ROOT: a folder holding usr/lib/aarch64-linux-gnu/libhwy.so.1 from Debian's
#   libhwy1:arm64 package of the same version as libhwy-dev (unpacked with dpkg-deb -x).
#   BUILD_DIR defaults to build-arm64.
# Needs: g++-aarch64-linux-gnu, qemu-user (qemu-aarch64), libgtest-dev (its sources), libhwy-dev.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
hwy_root=$(cd "${1:?usage: $0 HWY_ARM64_ROOT [BUILD_DIR] [gtest options...]}" && pwd)
build=${2:-$root/build-arm64}
shift $(($# >= 2 ? 2 : 1))
cxx=${CXX_AARCH64:-aarch64-linux-gnu-g++}
hwy_lib=$hwy_root/usr/lib/aarch64-linux-gnu
[ -e "$hwy_lib/libhwy.so.1" ] || { echo "no libhwy.so.1 under $hwy_lib" >&2; exit 2; }
command -v "$cxx" >/dev/null || { echo "no $cxx (apt-get install g++-aarch64-linux-gnu)" >&2; exit 2; }
command -v qemu-aarch64 >/dev/null || { echo "no qemu-aarch64 (apt-get install qemu-user)" >&2; exit 2; }

# Only Highway's and GoogleTest's headers from the host: the rest come from the cross tool chain.
mkdir -p "$build/include" "$build/obj"
ln -sfn /usr/include/hwy "$build/include/hwy"
ln -sfn /usr/include/gtest "$build/include/gtest"
ln -sfn "$hwy_lib/libhwy.so.1" "$build/libhwy.so"

sources=(
  platform/core/*.cpp
  platform/render/background_rect.cpp platform/render/background_scalar.cpp
  platform/render/camera.cpp platform/render/edge_smoothing.cpp platform/render/image.cpp
  platform/render/material.cpp platform/render/mesh.cpp platform/render/raster_bands.cpp
  platform/render/raster_shaders.cpp platform/render/rasterizer.cpp
  platform/render/standard_run.cpp platform/render/texture.cpp
  platform/ar/camera_frame.cpp platform/ar/rgba_to_yuv.cpp platform/ar/sheet_segment.cpp
  platform/ui/ui_blend_run.cpp
)
tests=(
  tests/platform/render/background_rect_test.cpp tests/platform/ar/camera_frame_test.cpp
  tests/platform/ar/sheet_segment_test.cpp tests/platform/ui/ui_blend_run_test.cpp
  /usr/src/googletest/googletest/src/gtest-all.cc /usr/src/googletest/googletest/src/gtest_main.cc
)
timing=(tools/kernel_timing/main.cpp)
flags=(-std=c++20 -O2 -Wall -Wextra -ffp-contract=off -DHWY_SHARED_DEFINE -I"$root"
       -I"$build/include" -I/usr/src/googletest/googletest)
cd "$root"
object_of() { echo "$build/obj/$(echo "$1" | tr '/' '_').o"; }
for s in "${sources[@]}" "${tests[@]}" "${timing[@]}"; do
  o=$(object_of "$s")
  if [ ! -e "$o" ] || [ "$s" -nt "$o" ] || [ -n "$(find "${s%/*}" -name '*.h' -newer "$o" 2>/dev/null | head -1)" ]; then
    echo "$cxx -c $s"
    "$cxx" "${flags[@]}" -c "$s" -o "$o" &
    while [ "$(jobs -r | wc -l)" -ge "${SNOWY_JOBS:-4}" ]; do wait -n; done
  fi
done
wait
objects() { for s in "$@"; do object_of "$s"; done; }
# shellcheck disable=SC2046
"$cxx" -o "$build/kernel_tests" $(objects "${sources[@]}" "${tests[@]}") -L"$build" -lhwy -pthread
# shellcheck disable=SC2046
"$cxx" -o "$build/kernel_timing" $(objects "${sources[@]}" "${timing[@]}") -L"$build" -lhwy -pthread
run() { LD_LIBRARY_PATH=$hwy_lib qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
echo "running under qemu-aarch64"
run "$build/kernel_tests" "$@"
run "$build/kernel_timing" "${SNOWY_ARM_TIMING_ROUNDS:-5}"
