// The per-pixel arithmetic the rasterizer's vector kernels share, a pixel a 32-bit lane, written
// once on Highway's portable vectors: included inside the per-target namespace by the files that
// Highway builds once per instruction set (foreach_target). Each function does what its scalar
// twin does for one pixel, operation for operation, so the bytes are the same on every target.

// Highway's per-target include guard: the header is read once for every target.
#if defined(SNOWY_RENDER_PIXEL_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SNOWY_RENDER_PIXEL_LANES_INL_H_
#undef SNOWY_RENDER_PIXEL_LANES_INL_H_
#else
#define SNOWY_RENDER_PIXEL_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace lanes {
namespace hn = hwy::HWY_NAMESPACE;

// (first * (256 - w) + second * w + 128) >> 8 per 16-bit lane (blend_rgba8's rounding), which is
// first + floor(((second - first) * w + 128) / 256): one rounding multiply of the difference by
// w << 7, (d * (w << 7) + 2^14) >> 15. w = 256 does not fit 16 signed bits, but 32767 gives the
// difference just the same (|second - first| <= 255); `scaled` holds these multipliers.
template <class V16>
HWY_INLINE V16 mix16(V16 first, V16 second, V16 scaled) {
  return hn::Add(first, hn::MulFixedPoint15(hn::Sub(second, first), scaled));
}

// The multipliers of mix16 for weights 0..256 in 32-bit lanes, in both 16-bit halves.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<int16_t, D32>> mix_weights(D32 d, hn::Vec<D32> w) {
  const hn::Vec<D32> scaled = hn::Min(hn::ShiftLeft<7>(w), hn::Set(d, 32767u));
  return hn::BitCast(hn::Repartition<int16_t, D32>(), hn::Or(scaled, hn::ShiftLeft<16>(scaled)));
}

// Red and blue (even bytes) or green and alpha (odd bytes) of packed pixels in 16-bit lanes.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<int16_t, D32>> even_bytes(D32 d, hn::Vec<D32> p) {
  return hn::BitCast(hn::Repartition<int16_t, D32>(), hn::And(p, hn::Set(d, 0x00FF00FFu)));
}
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<int16_t, D32>> odd_bytes(D32 d, hn::Vec<D32> p) {
  return hn::BitCast(hn::Repartition<int16_t, D32>(),
                     hn::And(hn::ShiftRight<8>(p), hn::Set(d, 0x00FF00FFu)));
}

// blend_rgba8 of a lane's footprint (texels at x0, x1 of the top row, then of the bottom row;
// weights of the second column and row, 0..256): red and blue, then green and alpha, two to a
// 32-bit lane.
template <class D32>
HWY_INLINE hn::Vec<D32> blend_rgba8(D32 d, hn::Vec<D32> p00, hn::Vec<D32> p10, hn::Vec<D32> p01,
                                    hn::Vec<D32> p11, hn::Vec<D32> wx, hn::Vec<D32> wy) {
  const auto sx = mix_weights(d, wx), sy = mix_weights(d, wy);
  const auto rb = mix16(mix16(even_bytes(d, p00), even_bytes(d, p01), sy),
                        mix16(even_bytes(d, p10), even_bytes(d, p11), sy), sx);
  const auto ga = mix16(mix16(odd_bytes(d, p00), odd_bytes(d, p01), sy),
                        mix16(odd_bytes(d, p10), odd_bytes(d, p11), sy), sx);
  return hn::Or(hn::BitCast(d, rb), hn::ShiftLeft<8>(hn::BitCast(d, ga)));
}

// A 16.16 fixed-point value rounded to a byte, clamped to 0..255 (BackgroundYuvShade::clamp_byte).
template <class D32>
HWY_INLINE hn::Vec<D32> clamp_channel(D32 d, hn::Vec<hn::RebindToSigned<D32>> v) {
  const hn::RebindToSigned<D32> di;
  v = hn::ShiftRight<16>(hn::Add(v, hn::Set(di, 32768)));
  return hn::BitCast(d, hn::Min(hn::Max(v, hn::Zero(di)), hn::Set(di, 255)));
}

// BackgroundYuvShade::to_rgba of luminance and chrominance samples (0..255 in 32-bit lanes): packed
// RGBA8 pixels.
template <class D32>
HWY_INLINE hn::Vec<D32> yuv_to_rgba(D32 d, hn::Vec<D32> y, hn::Vec<D32> cb, hn::Vec<D32> cr) {
  const hn::RebindToSigned<D32> di;
  const auto yy = hn::ShiftLeft<16>(hn::BitCast(di, y));
  const auto u = hn::Sub(hn::BitCast(di, cb), hn::Set(di, 128));
  const auto v = hn::Sub(hn::BitCast(di, cr), hn::Set(di, 128));
  const auto r = clamp_channel(d, hn::Add(yy, hn::Mul(v, hn::Set(di, 91881))));
  const auto g = clamp_channel(
      d, hn::Sub(hn::Sub(yy, hn::Mul(u, hn::Set(di, 22554))), hn::Mul(v, hn::Set(di, 46802))));
  const auto b = clamp_channel(d, hn::Add(yy, hn::Mul(u, hn::Set(di, 116130))));
  return hn::Or(hn::Or(r, hn::ShiftLeft<8>(g)),
                hn::Or(hn::ShiftLeft<16>(b), hn::Set(d, 0xFF000000u)));
}

// Byte lookups: bytes[from[i]] in each byte lane, a zero byte where from[i] has its top bit set.
// Highway's wasm SIMD128 build does this (and the lane lookups built on it) through memory a byte
// at a time, which makes the lookup cost as much as all the pixel's arithmetic; every engine that
// runs this build has i8x16.swizzle, which gives the same bytes (zero for every index from 16).
#if HWY_TARGET == HWY_WASM
template <class V, class VI>
HWY_INLINE VI lookup_bytes_or0(V bytes, VI from) {
  return VI{wasm_i8x16_swizzle(bytes.raw, from.raw)};
}
#else
template <class V, class VI>
HWY_INLINE VI lookup_bytes_or0(V bytes, VI from) {
  return hn::TableLookupBytesOr0(bytes, from);
}
#endif

// base[index[i]] in each lane of 32-bit lanes. Highway's wasm SIMD128 build stores the indices,
// loads each lane and reloads the vector through the stack; there each lane goes straight into
// the vector instead.
template <class D, class VI>
HWY_INLINE hn::Vec<D> gather_index(D d, const hn::TFromD<D>* HWY_RESTRICT base, VI index) {
#if HWY_TARGET == HWY_WASM
  if constexpr (sizeof(hn::TFromD<D>) == 4 && hn::MaxLanes(D()) == 4) {
    const v128_t i = index.raw;
    v128_t v = wasm_v128_load32_zero(base + wasm_i32x4_extract_lane(i, 0));
    v = wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(i, 1), v, 1);
    v = wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(i, 2), v, 2);
    v = wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(i, 3), v, 3);
    return hn::Vec<D>{v};
  } else {
    return hn::GatherIndex(d, base, index);
  }
#else
  return hn::GatherIndex(d, base, index);
#endif
}

// x86's float max and min: the second operand unless the first is greater (smaller), so a NaN
// first operand gives the second. Highway's Max and Min are these instructions on x86 and wasm;
// elsewhere (NEON propagates NaNs) the comparison is spelled out.
template <class V>
HWY_INLINE V max_or_second(V a, V b) {
#if HWY_ARCH_X86 || HWY_ARCH_WASM
  return hn::Max(a, b);
#else
  return hn::IfThenElse(hn::Gt(a, b), a, b);
#endif
}
template <class V>
HWY_INLINE V min_or_second(V a, V b) {
#if HWY_ARCH_X86 || HWY_ARCH_WASM
  return hn::Min(a, b);
#else
  return hn::IfThenElse(hn::Lt(a, b), a, b);
#endif
}

}  // namespace lanes
}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
