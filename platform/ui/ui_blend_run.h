#pragma once
// Runs of pixels with a colour laid over them source-over: at one opacity (the inner run of a
// shape) or at the coverage of a mask (text). Eight pixels at a time where the processor has
// AVX2, with the scalar path's float arithmetic lane for lane, so the bytes are the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/render/image.h"

namespace snowy {

// One pixel under colour c at the given coverage (0..1), its alpha scaling the coverage.
inline void blend_pixel(uint8_t* p, Rgba c, float coverage) {
  const float a = coverage * c.a / 255.0f;
  if (a <= 0) return;
  auto mix = [a](float src, float dst) {
    return static_cast<uint8_t>(std::clamp(src * a + dst * (1 - a), 0.0f, 255.0f) + 0.5f);
  };
  p[0] = mix(c.r, p[0]);
  p[1] = mix(c.g, p[1]);
  p[2] = mix(c.b, p[2]);
  p[3] = static_cast<uint8_t>(std::clamp(a * 255 + p[3] * (1 - a), 0.0f, 255.0f) + 0.5f);
}

// Each channel becomes term + channel * keep, rounded, where term is the colour's share (alpha
// 255 for the alpha channel) and keep = 1 - opacity.

struct BlendRunColour {
  float term[4];  // r, g, b, a: colour * opacity (255 * opacity for a)
  float keep;     // 1 - opacity; term + 255 * keep is at most 255.5, so no clamp is needed
};

void blend_run(uint8_t* pixels, size_t n, const BlendRunColour& c, bool vector = true);

// n pixels, each blend_pixel at coverage mask[i] / 255 * alpha.
void blend_mask_run(uint8_t* pixels, const uint8_t* mask, size_t n, Rgba c, float alpha,
                    bool vector = true);

}  // namespace snowy
