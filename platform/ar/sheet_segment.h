#pragma once
// One row segment of a sheet in the synthetic camera's image. Along the segment the sheet point
// of a pixel is (a / s, b / s) with a, b, s linear in the pixel's offset: an exact inverse
// homography per pixel. The pixels whose point lies on the sheet take the bilinear sample of its
// picture (texel centres at i + 0.5, weights in 256ths, indices clamped to the picture), or
// plain paper where the sheet is seen from behind; the others are left as they are.
//
// Two twins give the same bytes: the baseline (SSE2 four pixels at a time where the build has
// it, then one by one) and the vector one, a pixel a lane with the same single-precision steps,
// built for every instruction set (AVX2, SSE4, NEON, wasm SIMD128) and chosen at run time.

#include <cstdint>

#include "platform/ar/instruction_set.h"
#include "platform/render/image.h"
#include "platform/render/texture.h"

namespace snowy::ar::detail {

// Where a segment starts on the sheet: a / s and b / s are the sheet point of its first pixel
// (in metres from the sheet's centre); the three change by da, db, ds per pixel. Single
// precision keeps a segment of a tile's width within a thousandth of a texel.
struct SegmentStart {
  float a, b, s, da, db, ds;
};

struct SheetSampling {
  raster::Sampler picture;  // RGBA8
  float inv_w, inv_h;       // 1 / the sheet's size in metres
  float tex_w, tex_h;       // the picture's size in pixels
  bool front;               // seen from the printed side
};

// The sampler of an RGBA8 picture, for SheetSampling::picture.
raster::Sampler rgba_sampler(const Image& picture);

using SegmentDrawer = void (*)(uint8_t* out, int n, const SegmentStart& at,
                               const SheetSampling& sheet);

// Draws the n pixels from out (RGBA8) that lie on the sheet.
void draw_segment_baseline(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet);
// The vector twin; only where vector_segments_fit(picture).
void draw_segment_vector(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet);

// Whether the vector kernels are allowed (see vector_kernels_allowed) and the picture suits the
// vector twin (at least 2 x 2 texels, its texel offsets within 32 bits).
bool vector_segments_fit(const raster::Sampler& picture);

// The fastest twin for the picture on this processor, or the baseline.
SegmentDrawer segment_drawer(const raster::Sampler& picture,
                             InstructionSet instructions = InstructionSet::best);

}  // namespace snowy::ar::detail
