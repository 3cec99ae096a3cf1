#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "platform/render/image.h"

namespace snowy::testing {

// Peak signal-to-noise ratio over the colour channels, in dB: infinite for equal pictures, 0 for
// pictures of different sizes or empty ones.
inline double psnr(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.empty()) return 0;
  double squared_error = 0;
  std::size_t samples = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    squared_error += d * d;
    ++samples;
  }
  if (squared_error == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (squared_error / double(samples)));
}

}  // namespace snowy::testing
