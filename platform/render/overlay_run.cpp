#include "platform/render/overlay_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/vector_kernels.h"

// Written once on Highway's portable vectors and built for every instruction set Highway targets
// here; the best the processor runs is chosen at run time. Compiled without fused multiply-adds
// (-ffp-contract=off): the lanes round every step as the per-pixel path does. Vectors are kept in
// small structs, which the sizeless vectors of SVE and RISC-V do not allow (NEON serves ARM).
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/render/overlay_run.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

#include "platform/render/pixel_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace detail;

#if HWY_TARGET != HWY_SCALAR
using DF = hn::CappedTag<float, 8>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;
constexpr int kMaxLanes = 8;

// A block of pixels' interpolants, stepped by one addition per pixel from the run's start as the
// per-pixel path steps them (the sum of k steps is not k times the step in floating point).
// Written for a whole block before the vectors read them: a vector loaded right after the scalar
// stores that wrote it waits for them (no store forwarding across several stores).
constexpr int kBlock = 64;
struct Stepped {
  alignas(64) double z[kBlock], iw[kBlock], uw[kBlock], vw[kBlock];
};

// The floats of 1 / iw for the lanes, each rounded from the double quotient.
HWY_INLINE VF reciprocals(const double* iw) {
  const DF df;
#if HWY_HAVE_FLOAT64
  using DD = hn::Repartition<double, DF>;
  using DH = hn::Rebind<float, DD>;
  const DD dd;
  const auto one = hn::Set(dd, 1.0);
  const auto low = hn::Div(one, hn::Load(dd, iw));
  const auto high = hn::Div(one, hn::Load(dd, iw + hn::Lanes(dd)));
  return hn::Combine(df, hn::DemoteTo(DH(), high), hn::DemoteTo(DH(), low));
#else
  alignas(32) float lanes[kMaxLanes];
  for (size_t k = 0; k < hn::Lanes(df); ++k) lanes[k] = static_cast<float>(1.0 / iw[k]);
  return hn::Load(df, lanes);
#endif
}

HWY_INLINE VF floats_of(const double* d) {
  const DF df;
#if HWY_HAVE_FLOAT64
  using DD = hn::Repartition<double, DF>;
  using DH = hn::Rebind<float, DD>;
  const DD dd;
  return hn::Combine(df, hn::DemoteTo(DH(), hn::Load(dd, d + hn::Lanes(dd))),
                     hn::DemoteTo(DH(), hn::Load(dd, d)));
#else
  alignas(32) float lanes[kMaxLanes];
  for (size_t k = 0; k < hn::Lanes(df); ++k) lanes[k] = static_cast<float>(d[k]);
  return hn::Load(df, lanes);
#endif
}

// std::clamp(v, 0, 1), its comparisons as written.
HWY_INLINE VF clamp01(VF v) {
  const DF df;
  const VF zero = hn::Zero(df), one = hn::Set(df, 1.0f);
  return hn::IfThenElse(hn::Lt(v, zero), zero, hn::IfThenElse(hn::Lt(one, v), one, v));
}

// Color::to_byte in the low byte of each lane.
HWY_INLINE VU to_byte(VF v) {
  const DF df;
  v = lanes::max_or_second(v, hn::Zero(df));
  v = lanes::min_or_second(v, hn::Set(df, 1.0f));
  const VF scaled = hn::Add(hn::Mul(v, hn::Set(df, 255.0f)), hn::Set(df, 0.5f));
  return hn::BitCast(DU(), hn::ConvertTo(DI(), scaled));
}

template <int kShift>
HWY_INLINE VF channel(VU pixels) {
  return hn::ConvertTo(
      DF(), hn::BitCast(DI(), hn::And(hn::ShiftRight<kShift>(pixels), hn::Set(DU(), 0xFFu))));
}

// sample_bilinear<4> at (u, v): the four channels, each 0..1.
struct Sample {
  VF r, g, b, a;
};

HWY_INLINE Sample sample(const Sampler& s, VF u, VF v) {
  const DF df;
  const DI di;
  const DU du;
  const VF width = hn::Set(df, s.fwidth), height = hn::Set(df, s.fheight);
  const VF half = hn::Set(df, 0.5f), minus_one = hn::Set(df, -1.0f), one = hn::Set(df, 1.0f);
  VF x = hn::Sub(hn::Mul(u, width), half);
  VF y = hn::Sub(hn::Mul(hn::Sub(one, v), height), half);
  x = lanes::min_or_second(lanes::max_or_second(x, minus_one), width);  // a NaN becomes -1
  y = lanes::min_or_second(lanes::max_or_second(y, minus_one), height);
  const VF fx0 = hn::Floor(x), fy0 = hn::Floor(y);
  const VF fx = hn::Sub(x, fx0), fy = hn::Sub(y, fy0);
  const VI x0 = hn::ConvertTo(di, fx0), y0 = hn::ConvertTo(di, fy0);
  const VI zero = hn::Zero(di), wmax = hn::Set(di, s.width - 1), hmax = hn::Set(di, s.height - 1);
  auto clamped = [&](VI i, VI last) { return hn::Min(hn::Max(i, zero), last); };
  const VI ione = hn::Set(di, 1);
  const VI c0 = clamped(x0, wmax), c1 = clamped(hn::Add(x0, ione), wmax);
  const VI stride = hn::Set(di, s.width);
  const VI r0 = hn::Mul(clamped(y0, hmax), stride);
  const VI r1 = hn::Mul(clamped(hn::Add(y0, ione), hmax), stride);
  const uint32_t* texels = reinterpret_cast<const uint32_t*>(s.data);
  const VU p00 = hn::GatherIndex(du, texels, hn::Add(r0, c0));
  const VU p01 = hn::GatherIndex(du, texels, hn::Add(r1, c0));
  // A texture one texel wide (a fade, as the beams have) clamps both columns to the same texel:
  // half the gathers, which are slow on some processors.
  const bool one_column = s.width == 1;
  const VU p10 = one_column ? p00 : hn::GatherIndex(du, texels, hn::Add(r0, c1));
  const VU p11 = one_column ? p01 : hn::GatherIndex(du, texels, hn::Add(r1, c1));
  const VF gx = hn::Sub(one, fx), gy = hn::Sub(one, fy);
  const VF w00 = hn::Mul(gx, gy), w10 = hn::Mul(fx, gy), w01 = hn::Mul(gx, fy),
           w11 = hn::Mul(fx, fy);
  const VF k = hn::Set(df, 1.0f / 255.0f);
  auto mix = [&](VF a, VF b, VF c, VF d) {
    return hn::Mul(hn::Add(hn::Add(hn::Add(hn::Mul(a, w00), hn::Mul(b, w10)), hn::Mul(c, w01)),
                           hn::Mul(d, w11)),
                   k);
  };
  return {mix(channel<0>(p00), channel<0>(p10), channel<0>(p01), channel<0>(p11)),
          mix(channel<8>(p00), channel<8>(p10), channel<8>(p01), channel<8>(p11)),
          mix(channel<16>(p00), channel<16>(p10), channel<16>(p01), channel<16>(p11)),
          mix(channel<24>(p00), channel<24>(p10), channel<24>(p01), channel<24>(p11))};
}

// The overlay over the pixels (alpha kept), for every lane: LightShade / ShadowShade of the
// unlit shade and their write_pixel.
HWY_INLINE VU laid_over(const OverlayShade& shade, VF u, VF v, VU pixels) {
  const DF df;
  const DU du;
  const Sample t = sample(shade.texture, u, v);
  const VF opacity = hn::Set(df, shade.opacity), one = hn::Set(df, 1.0f);
  const VF share = hn::Mul(opacity, clamp01(hn::Mul(t.a, hn::Set(df, shade.tint.a))));
  const VF k = hn::Set(df, 1.0f / 255);
  const VF pr = hn::Mul(channel<0>(pixels), k), pg = hn::Mul(channel<8>(pixels), k),
           pb = hn::Mul(channel<16>(pixels), k);
  VU r, g, b;
  if (shade.kind == OverlayShade::Kind::shadow) {
    const VF keep = hn::Sub(one, share);
    r = to_byte(hn::Mul(pr, keep)), g = to_byte(hn::Mul(pg, keep)), b = to_byte(hn::Mul(pb, keep));
  } else {
    const VF lr = hn::Mul(hn::Mul(t.r, hn::Set(df, shade.tint.r)), share);
    const VF lg = hn::Mul(hn::Mul(t.g, hn::Set(df, shade.tint.g)), share);
    const VF lb = hn::Mul(hn::Mul(t.b, hn::Set(df, shade.tint.b)), share);
    // std::max({r, g, b}): the first of the largest.
    VF largest = hn::IfThenElse(hn::Lt(lr, lg), lg, lr);
    largest = hn::IfThenElse(hn::Lt(largest, lb), lb, largest);
    const VF through = hn::Sub(one, clamp01(largest));
    r = to_byte(hn::Add(clamp01(lr), hn::Mul(pr, through)));
    g = to_byte(hn::Add(clamp01(lg), hn::Mul(pg, through)));
    b = to_byte(hn::Add(clamp01(lb), hn::Mul(pb, through)));
  }
  const VU alpha = hn::And(pixels, hn::Set(du, 0xFF000000u));
  return hn::Or(hn::Or(r, hn::ShiftLeft<8>(g)), hn::Or(hn::ShiftLeft<16>(b), alpha));
}

// The run a vector at a time; the last pixels through lanes staged on the stack, so that nothing
// past the run is read or written (the next row may be another thread's band).
bool OverlayRunLanes(const OverlayShade& shade, const RowInterpolants& row, uint8_t* px,
                     const float* depth, int n) {
  const DF df;
  const DU du;
  const int lanes = static_cast<int>(hn::Lanes(df));
  double z = row.z, iw = row.iw, uw = row.uw, vw = row.vw;
  Stepped s;
  int block_start = 0;
  for (int first = 0; first < n; first += lanes) {
    if (first % kBlock == 0) {
      block_start = first;
      const int count = std::min(kBlock, (n - first + lanes - 1) / lanes * lanes);
      for (int k = 0; k < count; ++k) {
        s.z[k] = z, s.iw[k] = iw, s.uw[k] = uw, s.vw[k] = vw;
        z += row.sz, iw += row.sw, uw += row.su, vw += row.sv;
      }
    }
    const int at = first - block_start;
    const int count = std::min(lanes, n - first);
    hn::Mask<DF> pass = hn::FirstN(df, static_cast<size_t>(count));
    if (depth) {
      VF behind;
      if (count == lanes) {
        behind = hn::LoadU(df, depth + first);
      } else {
        alignas(32) float staged[kMaxLanes] = {};
        std::memcpy(staged, depth + first, sizeof(float) * count);
        behind = hn::Load(df, staged);
      }
      pass = hn::And(pass, hn::Le(floats_of(s.z + at), behind));
    }
    if (hn::AllFalse(df, pass)) continue;
    const VF rw = row.affine ? hn::Set(df, row.affine_w) : reciprocals(s.iw + at);
    const VF u = hn::Mul(floats_of(s.uw + at), rw), v = hn::Mul(floats_of(s.vw + at), rw);
    uint32_t* out = reinterpret_cast<uint32_t*>(px + 4 * first);
    if (count == lanes) {
      const VU pixels = hn::LoadU(du, out);
      hn::StoreU(hn::IfThenElse(hn::RebindMask(du, pass), laid_over(shade, u, v, pixels), pixels),
                 du, out);
    } else {
      alignas(32) uint32_t staged[kMaxLanes] = {};
      std::memcpy(staged, out, 4 * count);
      const VU pixels = hn::Load(du, staged);
      hn::Store(hn::IfThenElse(hn::RebindMask(du, pass), laid_over(shade, u, v, pixels), pixels),
                du, staged);
      std::memcpy(out, staged, 4 * count);
    }
  }
  return true;
}
#endif

#if HWY_TARGET != HWY_SCALAR
OverlayRunKernel OverlayRunPointer() { return &OverlayRunLanes; }
#else
OverlayRunKernel OverlayRunPointer() { return &overlay_run_scalar; }  // a build without vectors
#endif

}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::raster::detail {
namespace {

std::atomic<bool> overlay_runs_on{true};

// std::floor for x in -1 .. the texture's size (no NaN), without the library call it is on
// processors that have no rounding instruction in the baseline.
inline float floor_in_texture(float x) {
  const float t = static_cast<float>(static_cast<int>(x));  // toward zero
  return t > x ? t - 1.0f : t;
}

// Each byte's value as a float: a load instead of a conversion per texel channel.
struct ByteFloats {
  float of[256] = {};
  constexpr ByteFloats() {
    for (int i = 0; i < 256; ++i) of[i] = static_cast<float>(i);
  }
};
constexpr ByteFloats kByteFloats;

// sample_bilinear<4> at (u, v) of an RGBA8 texture; only the alpha channel where only it is
// wanted (a shadow).
template <bool kAlphaOnly>
inline void sample_rgba8(const Sampler& s, float u, float v, float* out) {
  float x = u * s.fwidth - 0.5f;
  float y = (1.0f - v) * s.fheight - 0.5f;
  x = x > -1.0f ? x : -1.0f;  // a NaN becomes -1
  x = x < s.fwidth ? x : s.fwidth;
  y = y > -1.0f ? y : -1.0f;
  y = y < s.fheight ? y : s.fheight;
  const float fx0 = floor_in_texture(x), fy0 = floor_in_texture(y);
  const float fx = x - fx0, fy = y - fy0;
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  const int wmax = s.width - 1, hmax = s.height - 1;
  const int c0 = std::clamp(x0, 0, wmax), c1 = std::clamp(x0 + 1, 0, wmax);
  const int r0 = std::clamp(y0, 0, hmax), r1 = std::clamp(y0 + 1, 0, hmax);
  const size_t stride = static_cast<size_t>(s.width) * 4;
  const uint8_t* p00 = s.data + r0 * stride + c0 * 4;
  const uint8_t* p10 = s.data + r0 * stride + c1 * 4;
  const uint8_t* p01 = s.data + r1 * stride + c0 * 4;
  const uint8_t* p11 = s.data + r1 * stride + c1 * 4;
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  constexpr float k = 1.0f / 255.0f;
  const ByteFloats& f = kByteFloats;
  // A texture one texel wide (the beams' fade) reads the same texel for both columns.
  const bool one_column = s.width == 1;
  for (int c = kAlphaOnly ? 3 : 0; c < 4; ++c) {
    const float t00 = f.of[p00[c]], t01 = f.of[p01[c]];
    const float t10 = one_column ? t00 : f.of[p10[c]], t11 = one_column ? t01 : f.of[p11[c]];
    out[c] = (t00 * w00 + t10 * w10 + t01 * w01 + t11 * w11) * k;
  }
}

// LightShade / ShadowShade of the unlit shade and their write_pixel, for one pixel.
template <OverlayShade::Kind kKind>
inline void lay_over(const OverlayShade& shade, float u, float v, uint8_t* p) {
  float t[4];
  sample_rgba8<kKind == OverlayShade::Kind::shadow>(shade.texture, u, v, t);
  const float share = shade.opacity * std::clamp(t[3] * shade.tint.a, 0.0f, 1.0f);
  if constexpr (kKind == OverlayShade::Kind::shadow) {
    const float keep = 1 - share;
    for (int i = 0; i < 3; ++i) p[i] = Color::to_byte(p[i] * (1.0f / 255) * keep);
  } else {
    const float light[3] = {t[0] * shade.tint.r * share, t[1] * shade.tint.g * share,
                            t[2] * shade.tint.b * share};
    const float veil = std::clamp(std::max({light[0], light[1], light[2]}), 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
      p[i] = Color::to_byte(std::clamp(light[i], 0.0f, 1.0f) + p[i] * (1.0f / 255) * (1 - veil));
  }
}

template <OverlayShade::Kind kKind>
void overlay_run_pixels(const OverlayShade& shade, const RowInterpolants& row, uint8_t* px,
                        const float* depth, int n) {
  double z = row.z, iw = row.iw, uw = row.uw, vw = row.vw;
  for (int i = 0; i < n; ++i, px += 4) {
    if (!depth || static_cast<float>(z) <= depth[i]) {
      const float rw = row.affine ? row.affine_w : static_cast<float>(1.0 / iw);
      lay_over<kKind>(shade, static_cast<float>(uw) * rw, static_cast<float>(vw) * rw, px);
    }
    z += row.sz, iw += row.sw, uw += row.su, vw += row.sv;
  }
}

}  // namespace

HWY_EXPORT(OverlayRunPointer);

bool overlay_run_scalar(const OverlayShade& shade, const RowInterpolants& row, uint8_t* px,
                        const float* depth, int n) {
  if (shade.kind == OverlayShade::Kind::shadow)
    overlay_run_pixels<OverlayShade::Kind::shadow>(shade, row, px, depth, n);
  else
    overlay_run_pixels<OverlayShade::Kind::light>(shade, row, px, depth, n);
  return true;
}

void set_overlay_runs(bool on) { overlay_runs_on.store(on, std::memory_order_relaxed); }

bool overlay_run_serves(const Sampler& texture) {
  return overlay_runs_on.load(std::memory_order_relaxed) && texture.valid() &&
         texture.channels == 4 && fits_32bit_lanes(texture);
}

OverlayRunKernel overlay_run_kernel() {
  return vector_paths() ? HWY_DYNAMIC_DISPATCH(OverlayRunPointer)() : &overlay_run_scalar;
}

}  // namespace snowy::raster::detail
#endif  // HWY_ONCE
