/*
 * Draws a row's run of textured light or shadow four pixels at a time on wasm SIMD. The
 * interpolants are stepped in scalar doubles and depth-tested pixel by pixel. The passing pixels'
 * texture coordinates and packed colours then go through one bilinear sample and one blend as
 * vectors, and only those pixels are written back. The order of operations, roundings and
 * comparisons is part of the result, because the bytes must equal those of the per-pixel path. A
 * build without wasm SIMD declines every texture, so light_run_serves has to be asked before
 * light_run.
 */
#include "platform/render/light_run.h"

#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace snowy::raster::detail {

#if defined(__wasm_simd128__)
namespace {

using V = v128_t;

inline V splat(float f) { return wasm_f32x4_splat(f); }

// The per-pixel path's clamps, spelled as it spells them, NaNs included: `x > lo ? x : lo`,
// `x < hi ? x : hi`, and std::clamp(x, 0, 1) (x < 0 ? 0 : 1 < x ? 1 : x).
inline V above_or(V x, V lo) { return wasm_v128_bitselect(x, lo, wasm_f32x4_gt(x, lo)); }
// A NaN compares false, so it becomes hi here and lo in above_or. The order in which the two are
// nested therefore decides where a NaN ends up.
inline V below_or(V x, V hi) { return wasm_v128_bitselect(x, hi, wasm_f32x4_lt(x, hi)); }
// Unlike the pair above, this lets a NaN through: both comparisons are false and x itself is
// selected.
inline V clamp01(V x) {
  const V upper = wasm_v128_bitselect(splat(1.0f), x, wasm_f32x4_lt(splat(1.0f), x));
  return wasm_v128_bitselect(splat(0.0f), upper, wasm_f32x4_lt(x, splat(0.0f)));
}

// Color::to_byte in 32-bit lanes.
inline V to_bytes(V v) {
  // The lower clamp comes first, so a NaN turns into 0; the other order would make it 1, a full
  // byte of 255.
  v = below_or(above_or(v, splat(0.0f)), splat(1.0f));
  // Adding a half before truncating rounds to nearest: 0.5 gives 127.5, then 128.
  return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_add(wasm_f32x4_mul(v, splat(255.0f)), splat(0.5f)));
}

// The 32-bit words at data + offset[k] (byte offsets), a lane each.
inline V words_at(const uint8_t* data, V offsets) {
  // The lane index of an extract must be a compile-time constant, hence the chain of choices
  // instead of passing k on.
  auto at = [&](int k) {
    return data + static_cast<uint32_t>(k == 0   ? wasm_i32x4_extract_lane(offsets, 0)
                                        : k == 1 ? wasm_i32x4_extract_lane(offsets, 1)
                                        : k == 2 ? wasm_i32x4_extract_lane(offsets, 2)
                                                 : wasm_i32x4_extract_lane(offsets, 3));
  };
  V w = wasm_v128_load32_zero(at(0));
  w = wasm_v128_load32_lane(at(1), w, 1);
  w = wasm_v128_load32_lane(at(2), w, 2);
  return wasm_v128_load32_lane(at(3), w, 3);
}

// Byte `shift / 8` of each packed pixel as a float.
template <int kShift>
inline V channel_of(V pixels) {
  // The unsigned shift and the mask leave 0..255, so the signed conversion is exact, for the top
  // byte too.
  return wasm_f32x4_convert_i32x4(
      wasm_v128_and(wasm_u32x4_shr(pixels, kShift), wasm_i32x4_splat(0xFF)));
}

struct Sample {
  V r, g, b, a;
};

// sample_bilinear<4> at four (u, v).
inline Sample sample(const Sampler& s, V u, V v) {
  const V width = splat(s.fwidth), height = splat(s.fheight);
  // Texel centres lie at half steps: with a width of 4, u = 0.25 gives x = 0.5, halfway between
  // columns 0 and 1.
  V x = wasm_f32x4_sub(wasm_f32x4_mul(u, width), splat(0.5f));
  // v runs upwards while rows run downwards, so v = 1 is the top edge of row 0.
  V y = wasm_f32x4_sub(wasm_f32x4_mul(wasm_f32x4_sub(splat(1.0f), v), height), splat(0.5f));
  // Bounds the coordinate before it becomes an integer, and sends a NaN to -1. Both ends still
  // reach the edge texels through the index clamps below.
  x = below_or(above_or(x, splat(-1.0f)), width);
  y = below_or(above_or(y, splat(-1.0f)), height);
  const V fx0 = wasm_f32x4_floor(x), fy0 = wasm_f32x4_floor(y);
  const V fx = wasm_f32x4_sub(x, fx0), fy = wasm_f32x4_sub(y, fy0);
  const V x0 = wasm_i32x4_trunc_sat_f32x4(fx0), y0 = wasm_i32x4_trunc_sat_f32x4(fy0);
  const V one = wasm_i32x4_splat(1), zero = wasm_i32x4_splat(0);
  const V wmax = wasm_i32x4_splat(s.width - 1), hmax = wasm_i32x4_splat(s.height - 1);
  auto clamped = [&](V i, V max) { return wasm_i32x4_min(wasm_i32x4_max(i, zero), max); };
  // Past an edge both columns fall on the same texel: x = -0.5 has floor -1, so c0 and c1 are both
  // 0 and the edge colour repeats.
  const V c0 = clamped(x0, wmax), c1 = clamped(wasm_i32x4_add(x0, one), wmax);
  const V r0 = clamped(y0, hmax), r1 = clamped(wasm_i32x4_add(y0, one), hmax);
  // Byte offsets: rows of width * 4 bytes, texels of 4.
  const V stride = wasm_i32x4_splat(s.width * 4);
  const V top = wasm_i32x4_mul(r0, stride), bottom = wasm_i32x4_mul(r1, stride);
  const V left = wasm_i32x4_shl(c0, 2), right = wasm_i32x4_shl(c1, 2);
  const V p00 = words_at(s.data, wasm_i32x4_add(top, left));
  const V p10 = words_at(s.data, wasm_i32x4_add(top, right));
  const V p01 = words_at(s.data, wasm_i32x4_add(bottom, left));
  const V p11 = words_at(s.data, wasm_i32x4_add(bottom, right));
  const V gx = wasm_f32x4_sub(splat(1.0f), fx), gy = wasm_f32x4_sub(splat(1.0f), fy);
  const V w00 = wasm_f32x4_mul(gx, gy), w10 = wasm_f32x4_mul(fx, gy);
  const V w01 = wasm_f32x4_mul(gx, fy), w11 = wasm_f32x4_mul(fx, fy);
  auto blend = [&](V t00, V t10, V t01, V t11) {
    // The terms are added in the order 00, 10, 01, 11; another grouping could round differently
    // and change a byte.
    V sum = wasm_f32x4_add(wasm_f32x4_mul(t00, w00), wasm_f32x4_mul(t10, w10));
    sum = wasm_f32x4_add(sum, wasm_f32x4_mul(t01, w01));
    sum = wasm_f32x4_add(sum, wasm_f32x4_mul(t11, w11));
    return wasm_f32x4_mul(sum, splat(1.0f / 255.0f));
  };
  return {
      blend(channel_of<0>(p00), channel_of<0>(p10), channel_of<0>(p01), channel_of<0>(p11)),
      blend(channel_of<8>(p00), channel_of<8>(p10), channel_of<8>(p01), channel_of<8>(p11)),
      blend(channel_of<16>(p00), channel_of<16>(p10), channel_of<16>(p01), channel_of<16>(p11)),
      blend(channel_of<24>(p00), channel_of<24>(p10), channel_of<24>(p01), channel_of<24>(p11))};
}

// A shadow (ShadowShade over UnlitShade) laid over four packed pixels (write_pixel of a
// ShadowColor): red, green and blue keep 1 - opacity x alpha of their light; alpha as it was.
inline V shadowed(const Sample& t, const Color& tint, float opacity, V behind) {
  const V a = wasm_f32x4_mul(t.a, splat(tint.a));
  // Only the texture's alpha matters to a shadow. With opacity 0.5 and alpha 0.5, keep is 0.75 and
  // a byte of 200 becomes 150.
  const V keep = wasm_f32x4_sub(splat(1.0f), wasm_f32x4_mul(splat(opacity), clamp01(a)));
  auto kept = [&](V was) {
    return to_bytes(wasm_f32x4_mul(wasm_f32x4_mul(was, splat(1.0f / 255)), keep));
  };
  const V out_r = kept(channel_of<0>(behind)), out_g = kept(channel_of<8>(behind));
  const V out_b = kept(channel_of<16>(behind));
  return wasm_v128_or(
      wasm_v128_or(out_r, wasm_i32x4_shl(out_g, 8)),
      wasm_v128_or(wasm_i32x4_shl(out_b, 16),
                   wasm_v128_and(behind, wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u)))));
}

// The light's colour (LightShade over UnlitShade) laid over four packed pixels (write_pixel of a
// LightColor): red, green and blue; alpha as it was.
inline V lit(const Sample& t, const Color& tint, float opacity, V behind) {
  const V r = wasm_f32x4_mul(t.r, splat(tint.r)), g = wasm_f32x4_mul(t.g, splat(tint.g));
  const V b = wasm_f32x4_mul(t.b, splat(tint.b)), a = wasm_f32x4_mul(t.a, splat(tint.a));
  // With opacity 1, alpha 0.4, a white tint and a texel of (1, 0.5, 0), the light is (0.4, 0.2, 0)
  // and through is 0.6. A grey of 100 behind it becomes (162, 111, 60).
  const V k = wasm_f32x4_mul(splat(opacity), clamp01(a));
  const V lr = wasm_f32x4_mul(r, k), lg = wasm_f32x4_mul(g, k), lb = wasm_f32x4_mul(b, k);
  // std::max({r, g, b}): the first of the largest.
  V most = wasm_v128_bitselect(lg, lr, wasm_f32x4_lt(lr, lg));
  most = wasm_v128_bitselect(lb, most, wasm_f32x4_lt(most, lb));
  // Clamped so that light brighter than 1 hides what is behind completely instead of giving it a
  // negative weight.
  const V through = wasm_f32x4_sub(splat(1.0f), clamp01(most));
  auto over = [&](V light, V was) {
    return to_bytes(wasm_f32x4_add(
        clamp01(light), wasm_f32x4_mul(wasm_f32x4_mul(was, splat(1.0f / 255)), through)));
  };
  const V out_r = over(lr, channel_of<0>(behind)), out_g = over(lg, channel_of<8>(behind));
  const V out_b = over(lb, channel_of<16>(behind));
  return wasm_v128_or(
      wasm_v128_or(out_r, wasm_i32x4_shl(out_g, 8)),
      wasm_v128_or(wasm_i32x4_shl(out_b, 16),
                   wasm_v128_and(behind, wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u)))));
}

}  // namespace

bool light_run_serves(const Sampler& texture) {
  // Sampling reads whole 32-bit texels, which needs four channels, and clamps indices to size - 1,
  // which needs at least one texel each way.
  return texture.valid() && texture.channels == 4 && texture.width > 0 && texture.height > 0;
}

void light_run(const Sampler& texture, const Color& tint, float opacity, LightKind kind,
               const LightRow& row, uint8_t* px, const float* depth, int n) {
  double z = row.z, iw = row.iw, uw = row.uw, vw = row.vw;
  for (int first = 0; first < n; first += 4) {
    // The last group may be short: n = 10 runs as 4, 4 and 2.
    const int count = n - first < 4 ? n - first : 4;
    // The interpolants pixel by pixel, as the per-pixel path steps them.
    alignas(16) float u[4] = {}, v[4] = {};
    // Lanes that are not drawn stay zero. They are still sampled, at (0, 0), which the clamps keep
    // inside the texture, and their results are dropped.
    alignas(16) uint32_t behind[4] = {};
    bool drawn[4] = {};
    bool any = false;
    for (int k = 0; k < count; ++k) {
      const float zf = static_cast<float>(z);
      // Equal depth passes. The depth values are only read, so overlapping lights do not hide one
      // another.
      if (!depth || zf <= depth[first + k]) {
        // The quotient is taken in double and rounded once to float; dividing floats could give
        // another value.
        const float rw = row.affine ? row.affine_w : static_cast<float>(1.0 / iw);
        u[k] = static_cast<float>(uw) * rw;
        v[k] = static_cast<float>(vw) * rw;
        std::memcpy(&behind[k], px + 4 * (first + k), 4);
        drawn[k] = any = true;
      }
      // Stepped for rejected pixels too, and by repeated addition, since k times the step would
      // round differently.
      z += row.sz, iw += row.sw, uw += row.su, vw += row.sv;
    }
    // Skips the sampling and blending of a fully hidden group; the interpolants have already moved
    // on to the next one.
    if (!any) continue;
    alignas(16) uint32_t out[4];
    const Sample t = sample(texture, wasm_v128_load(u), wasm_v128_load(v));
    const V was = wasm_v128_load(behind);
    wasm_v128_store(out, kind == LightKind::light ? lit(t, tint, opacity, was)
                                                  : shadowed(t, tint, opacity, was));
    // Copying lane by lane leaves hidden pixels alone and keeps a short last group from writing
    // past the run.
    for (int k = 0; k < count; ++k)
      if (drawn[k]) std::memcpy(px + 4 * (first + k), &out[k], 4);
  }
}
#else
bool light_run_serves(const Sampler&) { return false; }

// Leaves the pixels untouched, so calling it without asking light_run_serves would lose the light
// or shadow silently.
void light_run(const Sampler&, const Color&, float, LightKind, const LightRow&, uint8_t*,
               const float*, int) {}
#endif

}  // namespace snowy::raster::detail
