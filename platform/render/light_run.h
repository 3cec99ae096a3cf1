#pragma once
// A row's run of a textured light or shadow (an unlit RGBA8 texture laid over the target as light
// or as shadow, as the rasterizer's LightShade<UnlitShade> and ShadowShade<UnlitShade> do pixel
// by pixel), four pixels at a time on wasm SIMD128, with the per-pixel path's arithmetic
// operation for operation: the same bytes (wasm has no fused multiply-add that a compiler could
// put in their place). Other builds keep the per-pixel path: native compilers may fuse the
// multiplies and adds of vector code for processors that have FMA, which would change the bytes.

#include <cstdint>

#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace snowy::raster::detail {

// The interpolants of a row as the per-pixel path steps them: values at the run's first pixel,
// added to by their steps once per pixel (in double precision).
struct LightRow {
  double z, iw, uw, vw;
  double sz, sw, su, sv;
  bool affine;  // equal 1/w at the corners: affine_w is every pixel's w
  float affine_w;
};

enum class LightKind { light, shadow };

// Whether light_run draws lights and shadows of this texture in this build.
bool light_run_serves(const Sampler& texture);

// The n pixels from px (depth: the depth values behind them, or null for no test): what the
// per-pixel path writes for a light or shadow of texture x tint at this opacity.
void light_run(const Sampler& texture, const Color& tint, float opacity, LightKind kind,
               const LightRow& row, uint8_t* px, const float* depth, int n);

}  // namespace snowy::raster::detail
