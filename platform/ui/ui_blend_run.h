#pragma once
// A run of pixels under one colour laid over them with one opacity (the inner run of a shape):
// each channel becomes term + channel * keep, rounded, where term is the colour's share (alpha
// 255 for the alpha channel) and keep = 1 - opacity. Eight pixels at a time where the processor
// has AVX2, with the scalar path's float arithmetic lane for lane, so the bytes are the same.

#include <cstddef>
#include <cstdint>

namespace snowy {

struct BlendRunColour {
  float term[4];  // r, g, b, a: colour * opacity (255 * opacity for a)
  float keep;     // 1 - opacity; term + 255 * keep is at most 255.5, so no clamp is needed
};

void blend_run(uint8_t* pixels, size_t n, const BlendRunColour& c, bool vector = true);

}  // namespace snowy
