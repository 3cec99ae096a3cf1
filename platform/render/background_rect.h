#pragma once
// The camera-background material drawn over a whole target at once, as a rectangle rather than
// two triangles: the camera image under a display transform made of quarter turns, flips, scales
// and crops, whose texture coordinates along a row or a column of the target change on one axis
// of the picture only. Such a picture (luminance/chrominance planes or RGBA) then goes in groups of
// eight pixels on every processor with vectors of 128 bits or more (SSE4, NEON, wasm SIMD128, AVX2
// and wider), each footprint row read by one or two loads, and the bytes are those of the
// triangle path.

#include "platform/core/math.h"
#include "platform/render/material.h"
#include "platform/render/rasterizer.h"

namespace snowy::raster {

// The texture coordinates at the target's corners, in the order of the clip-space corners
// (-1, -1), (1, -1), (1, 1), (-1, 1): bottom left, bottom right, top right, top left.
struct CornerUvs {
  Vec2 uv[4];
};

struct BackgroundRectOptions {
  bool vector = true;  // may use the vector paths (the scalar ones serve where it is false)
  // May take the kernels over a separable transform (false: the triangle path's runs alone, the
  // reference the kernels are tested against).
  bool kernels = true;
};

// Fills every pixel of the target with the camera-background material's picture (luminance and
// chrominance planes, or an RGBA main texture) as a quad through the corners would. False, with
// nothing drawn, when the corners do not form a parallelogram in texture space or the material
// has no picture that the fixed-point paths sample; the caller then draws the quad as a mesh.
bool draw_background_rect(const Target& target, const Material& material, const CornerUvs& corners,
                          BackgroundRectOptions options = {});

// Whether the build of the vector kernels chosen for this processor draws them (false on the
// builds without vectors, where the scalar runs serve).
bool background_kernels_chosen();

}  // namespace snowy::raster
