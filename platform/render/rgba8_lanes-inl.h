// blend_rgba8 a pixel a lane, on Highway's portable vectors: included inside a file built once per
// instruction set (foreach_target), like Highway's own -inl headers, hence the guard that flips
// with HWY_TARGET_TOGGLE instead of #pragma once.

#if defined(SNOWY_RENDER_RGBA8_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SNOWY_RENDER_RGBA8_LANES_INL_H_
#undef SNOWY_RENDER_RGBA8_LANES_INL_H_
#else
#define SNOWY_RENDER_RGBA8_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace rgba8_lanes {
namespace hn = hwy::HWY_NAMESPACE;

// w in both 16-bit halves of each 32-bit lane.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<uint16_t, D32>> both_halves(D32, hn::Vec<D32> w) {
  return hn::BitCast(hn::Repartition<uint16_t, D32>(), hn::Or(w, hn::ShiftLeft<16>(w)));
}

// first * (256 - w) + second * w per 16-bit lane, rounded to 1/256: the lanes hold bytes, so the
// sum stays below 2^16.
template <class V16>
HWY_INLINE V16 mix16(V16 first, V16 second, V16 w2, V16 rest2) {
  const hn::DFromV<V16> d;
  const V16 sum = hn::Add(hn::Mul(first, rest2), hn::Mul(second, w2));
  return hn::ShiftRight<8>(hn::Add(sum, hn::Set(d, 128)));
}

// Red and blue (even bytes) or green and alpha (odd bytes) of packed pixels in 16-bit lanes.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<uint16_t, D32>> even_bytes(D32 d, hn::Vec<D32> p) {
  return hn::BitCast(hn::Repartition<uint16_t, D32>(), hn::And(p, hn::Set(d, 0x00FF00FFu)));
}
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<uint16_t, D32>> odd_bytes(D32 d, hn::Vec<D32> p) {
  return even_bytes(d, hn::ShiftRight<8>(p));
}

// blend_rgba8 of a vector of footprints: the texels at x0 and x1 of the top row (p00, p10), then
// of the bottom row (p01, p11), with the weights of the second column and row (0 .. 256). The
// columns are blended and rounded first, then the row, two channels to a 32-bit lane.
template <class D32>
HWY_INLINE hn::Vec<D32> blend(D32 d, hn::Vec<D32> p00, hn::Vec<D32> p10, hn::Vec<D32> p01,
                              hn::Vec<D32> p11, hn::Vec<D32> wx, hn::Vec<D32> wy) {
  const hn::Vec<D32> w256 = hn::Set(d, 256u);
  const auto wx2 = both_halves(d, wx), rx2 = both_halves(d, hn::Sub(w256, wx));
  const auto wy2 = both_halves(d, wy), ry2 = both_halves(d, hn::Sub(w256, wy));
  const auto rb = mix16(mix16(even_bytes(d, p00), even_bytes(d, p01), wy2, ry2),
                        mix16(even_bytes(d, p10), even_bytes(d, p11), wy2, ry2), wx2, rx2);
  const auto ga = mix16(mix16(odd_bytes(d, p00), odd_bytes(d, p01), wy2, ry2),
                        mix16(odd_bytes(d, p10), odd_bytes(d, p11), wy2, ry2), wx2, rx2);
  return hn::Or(hn::BitCast(d, rb), hn::ShiftLeft<8>(hn::BitCast(d, ga)));
}

}  // namespace rgba8_lanes
}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#endif  // the per-target guard
