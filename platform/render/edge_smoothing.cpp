#include "platform/render/edge_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace snowy::raster {
namespace {

// Depths this far apart belong to different surfaces (one of them may be the empty far plane).
constexpr float kDepthJump = 0.002f;

uint8_t jump(float a, float b) { return std::abs(a - b) > kDepthJump; }

}  // namespace

void smooth_geometry_edges(std::span<uint8_t> color, std::span<const float> depth, int width,
                           int height) {
  if (width < 3 || height < 3) return;
  const size_t n = static_cast<size_t>(width) * height;
  if (color.size() != n * 4 || depth.size() != n) return;
  // Rows that hold no surface (all far) have no edge, nor do rows between two of them: most of a
  // picture of a model on a camera image is skipped by one pass over the depths.
  std::vector<char> drawn(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const float* d = depth.data() + static_cast<size_t>(y) * width;
    int surface = 0;
    for (int x = 0; x < width; ++x) surface += d[x] < 1.0f;
    drawn[y] = surface > 0;
  }
  // The rows above and at the pixel as drawn, since the blend writes into the picture; the jumps
  // of a row to its right neighbours and to the row below, and those of the row above to it,
  // found first in straight loops over the depths.
  std::vector<uint8_t> above(static_cast<size_t>(width) * 4), here(static_cast<size_t>(width) * 4);
  std::vector<uint8_t> right(static_cast<size_t>(width)), down(static_cast<size_t>(width)),
      up(static_cast<size_t>(width), 0), across(static_cast<size_t>(width) + 8, 0);
  bool above_changed = false;  // `above` holds the row above as drawn only when it was changed
  for (int y = 0; y < height; ++y) {
    const float* d = depth.data() + static_cast<size_t>(y) * width;
    const bool near_surface =
        drawn[y] || (y > 0 && drawn[y - 1]) || (y + 1 < height && drawn[y + 1]);
    uint8_t* row = color.data() + static_cast<size_t>(y) * width * 4;
    if (near_surface) {
      if (!above_changed && y > 0) std::copy_n(row - width * 4, above.size(), above.data());
      if (y == 0) std::copy_n(row, above.size(), above.data());
      std::copy_n(row, here.size(), here.data());
    }
    if (y + 1 < height && near_surface) {
      for (int x = 0; x < width; ++x) down[x] = jump(d[x], d[x + width]);
    } else {
      std::fill(down.begin(), down.end(), 0);
    }
    if (near_surface) {
      for (int x = 0; x + 1 < width; ++x) right[x] = jump(d[x], d[x + 1]);
      right[width - 1] = 0;
      const uint8_t* below =
          y + 1 < height ? color.data() + static_cast<size_t>(y + 1) * width * 4 : here.data();
      uint8_t* out = row;
      // 1: a jump left or right, 2: above or below.
      across[0] = static_cast<uint8_t>(right[0] | ((up[0] | down[0]) << 1));
      for (int x = 1; x < width; ++x)
        across[x] = static_cast<uint8_t>((right[x] | right[x - 1]) | ((up[x] | down[x]) << 1));
      for (int x = 0; x < width; ++x) {
        if (x % 8 == 0) {
          uint64_t word;
          std::memcpy(&word, &across[x], sizeof word);
          if (word == 0) {
            x += 7;
            continue;
          }
        }
        const bool horizontal = across[x] & 1, vertical = across[x] & 2;
        if (!horizontal && !vertical) continue;
        const int l = x > 0 ? x - 1 : x, r = x + 1 < width ? x + 1 : x;
        // Across the edge only: a horizontal jump blends with the left and right neighbours, a
        // vertical one with those above and below; a corner with all four.
        for (int k = 0; k < 3; ++k) {
          int sum = 2 * here[x * 4 + k], weight = 2;
          if (horizontal) sum += here[l * 4 + k] + here[r * 4 + k], weight += 2;
          if (vertical) sum += above[x * 4 + k] + below[x * 4 + k], weight += 2;
          out[x * 4 + k] = static_cast<uint8_t>((sum + weight / 2) / weight);
        }
      }
    }
    std::swap(up, down);
    if (near_surface) std::swap(above, here);
    above_changed = near_surface;
  }
}

}  // namespace snowy::raster
