#include "platform/ui/ui_blend_run.h"

#include "platform/core/vector_kernels.h"

// The vector paths are written once, on Highway's portable vectors, and built for every
// instruction set Highway targets here (AVX2, SSE4 on x86-64; NEON on ARM; SIMD128 on wasm): the
// best the processor runs is chosen at run time. Each lane holds one pixel and computes what the
// scalar twin computes for it, operation for operation (no fused multiply-adds), so the bytes are
// the scalar ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/ui/ui_blend_run.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace snowy {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using Df = hn::ScalableTag<float>;
using Di = hn::RebindToSigned<Df>;
using Du = hn::RebindToUnsigned<Df>;
using D8 = hn::Rebind<uint8_t, Df>;

// One channel of a lane's pixel (its byte at kShift) as a float.
template <int kShift>
HWY_INLINE hn::Vec<Df> channel(hn::Vec<Du> pixels) {
  return hn::ConvertTo(
      Df(), hn::BitCast(Di(), hn::And(hn::ShiftRight<kShift>(pixels), hn::Set(Du(), 0xFF))));
}

// A channel value already in 0 .. 255.5, truncated to its byte, in place.
template <int kShift>
HWY_INLINE hn::Vec<Du> byte_at(hn::Vec<Df> v) {
  return hn::ShiftLeft<kShift>(hn::BitCast(Du(), hn::ConvertTo(Di(), v)));
}

template <int kShift>
HWY_INLINE hn::Vec<Du> run_channel(hn::Vec<Du> pixels, float term, hn::Vec<Df> keep) {
  const hn::Vec<Df> v = hn::Add(
      hn::Add(hn::Set(Df(), term), hn::Mul(channel<kShift>(pixels), keep)), hn::Set(Df(), 0.5f));
  return byte_at<kShift>(v);
}

// blend_scalar, a lane per pixel; returns the pixels done (whole vectors).
size_t BlendRunLanes(uint8_t* p, size_t n, const BlendRunColour& c) {
  const Du du;
  const size_t lanes = hn::Lanes(du);
  if (lanes < 4) return 0;  // no vector here: the scalar twin does it all
  const hn::Vec<Df> keep = hn::Set(Df(), c.keep);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes, p += 4 * lanes) {
    const hn::Vec<Du> old = hn::LoadU(du, reinterpret_cast<const uint32_t*>(p));
    const hn::Vec<Du> mixed = hn::Or(
        hn::Or(run_channel<0>(old, c.term[0], keep), run_channel<8>(old, c.term[1], keep)),
        hn::Or(run_channel<16>(old, c.term[2], keep), run_channel<24>(old, c.term[3], keep)));
    hn::StoreU(mixed, du, reinterpret_cast<uint32_t*>(p));
  }
  return i;
}

// blend_pixel's mix of one channel: clamped, rounded.
template <int kShift>
HWY_INLINE hn::Vec<Du> mask_channel(hn::Vec<Du> pixels, hn::Vec<Df> source, hn::Vec<Df> a,
                                    hn::Vec<Df> keep) {
  hn::Vec<Df> v = hn::Add(hn::Mul(source, a), hn::Mul(channel<kShift>(pixels), keep));
  v = hn::Min(hn::Max(v, hn::Zero(Df())), hn::Set(Df(), 255.0f));
  return byte_at<kShift>(hn::Add(v, hn::Set(Df(), 0.5f)));
}

// blend_mask_scalar, a lane per pixel; returns the pixels done (whole vectors).
size_t BlendMaskRunLanes(uint8_t* p, const uint8_t* mask, size_t n, Rgba c, float alpha) {
  const Df df;
  const Du du;
  const size_t lanes = hn::Lanes(df);
  if (lanes < 4) return 0;
  const hn::Vec<Df> k255 = hn::Set(df, 255.0f), one = hn::Set(df, 1.0f);
  const hn::Vec<Df> colour_alpha = hn::Set(df, c.a), opacity = hn::Set(df, alpha);
  const hn::Vec<Df> r = hn::Set(df, c.r), g = hn::Set(df, c.g), b = hn::Set(df, c.b);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes, p += 4 * lanes) {
    const hn::Vec<Di> m = hn::PromoteTo(Di(), hn::LoadU(D8(), mask + i));
    if (hn::AllTrue(Di(), hn::Eq(m, hn::Zero(Di())))) continue;
    // blend_pixel at coverage mask / 255 * alpha: its opacity, then each channel's mix.
    const hn::Vec<Df> coverage = hn::Mul(hn::Div(hn::ConvertTo(df, m), k255), opacity);
    const hn::Vec<Df> a = hn::Div(hn::Mul(coverage, colour_alpha), k255);
    const hn::Vec<Df> keep = hn::Sub(one, a);
    const hn::Vec<Du> old = hn::LoadU(du, reinterpret_cast<const uint32_t*>(p));
    const hn::Vec<Du> mixed =
        hn::Or(hn::Or(mask_channel<0>(old, r, a, keep), mask_channel<8>(old, g, a, keep)),
               hn::Or(mask_channel<16>(old, b, a, keep), mask_channel<24>(old, k255, a, keep)));
    // Pixels at no opacity keep their bytes.
    const hn::Vec<Du> out = hn::IfThenElse(hn::RebindMask(du, hn::Gt(a, hn::Zero(df))), mixed, old);
    hn::StoreU(out, du, reinterpret_cast<uint32_t*>(p));
  }
  return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace snowy
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy {
namespace {

// The cast truncates, so the added 0.5 rounds to nearest: term 127.5 and keep 0.5 over a channel
// of 100 give 178.
void blend_scalar(uint8_t* p, size_t n, const BlendRunColour& c) {
  for (size_t i = 0; i < n; ++i, p += 4)
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(c.term[k] + p[k] * c.keep + 0.5f);
}

void blend_mask_scalar(uint8_t* p, const uint8_t* mask, size_t n, Rgba c, float alpha) {
  for (size_t i = 0; i < n; ++i, p += 4)
    if (mask[i]) blend_pixel(p, c, mask[i] / 255.0f * alpha);
}

HWY_EXPORT(BlendRunLanes);
HWY_EXPORT(BlendMaskRunLanes);

}  // namespace

void blend_mask_run(uint8_t* pixels, const uint8_t* mask, size_t n, Rgba c, float alpha,
                    bool vector) {
  size_t done = 0;
  if (vector && vector_kernels_allowed())
    done = HWY_DYNAMIC_DISPATCH(BlendMaskRunLanes)(pixels, mask, n, c, alpha);
  blend_mask_scalar(pixels + 4 * done, mask + done, n - done, c, alpha);
}

void blend_run(uint8_t* pixels, size_t n, const BlendRunColour& c, bool vector) {
  size_t done = 0;
  if (vector && vector_kernels_allowed()) done = HWY_DYNAMIC_DISPATCH(BlendRunLanes)(pixels, n, c);
  blend_scalar(pixels + 4 * done, n - done, c);
}

}  // namespace snowy
#endif  // HWY_ONCE
