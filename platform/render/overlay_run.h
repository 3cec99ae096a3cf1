#pragma once
// Light and shadow laid over what is drawn (the light and shadow blend modes of an unlit, RGBA8
// textured material) over a run of a row, a vector of pixels at a time: the depth test, the
// perspective-correct texture coordinates stepped pixel by pixel as the rasterizer's per-pixel
// path steps them, the float bilinear sample of sample_color, the tint and the blend over the
// pixel, each lane doing the per-pixel path's arithmetic in its order. So the bytes are the
// per-pixel path's, on every instruction set's build.

#include <cstdint>

#include "platform/render/color.h"
#include "platform/render/standard_run.h"
#include "platform/render/texture.h"

namespace snowy::raster::detail {

struct OverlayShade {
  enum class Kind { light, shadow };
  Kind kind = Kind::light;
  Sampler texture;  // RGBA8
  Color tint;
  float opacity = 1;
};

// True when the texture is one the runs sample: RGBA8, with texel offsets that fit 32 bits (and
// the runs are not turned off).
bool overlay_run_serves(const Sampler& texture);

// Off: every overlay goes through the rasterizer's per-pixel path, the reference both runs are
// tested against. On by default.
void set_overlay_runs(bool on);

// n pixels of a row from px (and the depth values from depth, or none, which stay as they are)
// as the per-pixel path lays the overlay over them; true when drawn.
using OverlayRunKernel = bool (*)(const OverlayShade& shade, const RowInterpolants& row,
                                  uint8_t* px, const float* depth, int n);
// The vector build chosen for the processor, or the scalar twin where the vector paths are off
// (SNOWY_SCALAR) or the processor has no vectors; looked up once (per triangle) rather than for
// every run.
OverlayRunKernel overlay_run_kernel();

// The same arithmetic a pixel at a time, specialised to RGBA8 (no generic sampler).
bool overlay_run_scalar(const OverlayShade& shade, const RowInterpolants& row, uint8_t* px,
                        const float* depth, int n);

}  // namespace snowy::raster::detail
