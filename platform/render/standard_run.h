#pragma once
// The standard shader over a run of a row, a vector of pixels at a time: depth test,
// perspective-correct texture coordinates, the RGBA8 bilinear footprint of
// sample_bilinear_rgba8_packed and the light of StandardShade, each lane doing the per-pixel path's
// arithmetic, so that the two agree to a step of a byte (the interpolants are stepped by
// multiplication rather than by repeated addition). Every instruction set's build gives the same
// bytes.

#include <cstdint>

#include "platform/render/raster_shaders.h"

namespace snowy::raster::detail {

// A row's interpolants at its first pixel and their steps per pixel, as the rasterizer's
// per-pixel path holds them: depth, and 1/w, u/w, v/w and light/w for perspective correction.
struct RowInterpolants {
  double z = 0, iw = 0, uw = 0, vw = 0, lw = 0;
  double sz = 0, sw = 0, su = 0, sv = 0, sl = 0;
  bool affine = false;  // the same w at every pixel: no division
  float affine_w = 1;   // that w
};

// True when the vector paths are on and the shade is one the vector run draws: an RGBA8 texture
// that fits 32-bit offsets, and no emission map.
bool standard_run_serves(const StandardShade& shade);

// n pixels of a row from px (and its depth values from depth, or none) as the per-pixel path
// draws them, depth written where it passes; false, with nothing drawn, where the build chosen
// for the processor has no vectors.
bool standard_run(const StandardShade& shade, const RowInterpolants& row, uint8_t* px, float* depth,
                  int n);

// standard_run in the build chosen for the processor, looked up once (per triangle, say) rather
// than for every run: the look-up is a call into Highway's library.
using StandardRunKernel = bool (*)(const StandardShade& shade, const RowInterpolants& row,
                                   uint8_t* px, float* depth, int n);
StandardRunKernel standard_run_kernel();

}  // namespace snowy::raster::detail
