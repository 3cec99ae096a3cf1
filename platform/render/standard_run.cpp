#include "platform/render/standard_run.h"

#include <algorithm>
#include <cstring>

#include "platform/core/vector_kernels.h"

// Written once on Highway's portable vectors and built for every instruction set Highway targets
// here (AVX-512, AVX2, SSE4 on x86-64; NEON on ARM; SIMD128 on wasm); the best the processor runs
// is chosen at run time. Compiled without fused multiply-adds (-ffp-contract=off): a fused
// a + b * c rounds once where the lanes must round twice, as every other build does.
// The kernel keeps vectors in small structs, which the sizeless vectors of SVE and RISC-V do not
// allow: those builds are left out (NEON serves ARM).
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/render/standard_run.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

#include "platform/render/pixel_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace detail;

#if HWY_TARGET != HWY_SCALAR
// Up to eight pixels a vector: eight on AVX2 (and AVX-512, at 256 bits), four on 128-bit vectors.
using DF = hn::CappedTag<float, 8>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
#if HWY_HAVE_FLOAT64
using DD = hn::Repartition<double, DF>;  // the first or second half of the pixels
using DH = hn::Rebind<float, DD>;
using VD = hn::Vec<DD>;
#endif
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// Floats truncated to integers, where they are known to lie well inside the 32-bit range: x86's
// conversion without the fix-up ConvertTo adds for values out of range (NEON's and wasm's
// conversions saturate by themselves).
HWY_INLINE VI truncated(VF v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
  return VI{_mm256_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86
  return VI{_mm_cvttps_epi32(v.raw)};
#else
  return hn::ConvertTo(DI(), v);
#endif
}

// A quantity at pixels first .. first + N - 1 of a run, from its value at the run's start and its
// step per pixel, in double precision (the first and second half of the lanes), then as floats;
// or the floats of its reciprocals. Builds without double-precision vectors (wasm) do the same
// arithmetic lane by lane.
#if HWY_HAVE_FLOAT64
struct Doubles {
  VD low, high;
};

HWY_INLINE Doubles stepped(double start, double step, int first) {
  const DD dd;
  const VD base = hn::Set(dd, start + step * first), s = hn::Set(dd, step);
  return {hn::Add(base, hn::Mul(hn::Iota(dd, 0), s)),
          hn::Add(base, hn::Mul(hn::Iota(dd, hn::Lanes(dd)), s))};
}

HWY_INLINE VF to_floats(const Doubles& d) {
  const DH dh;
  return hn::Combine(DF(), hn::DemoteTo(dh, d.high), hn::DemoteTo(dh, d.low));
}

HWY_INLINE VF stepped_floats(double start, double step, int first) {
  return to_floats(stepped(start, step, first));
}

HWY_INLINE VF stepped_reciprocals(double start, double step, int first) {
  const Doubles d = stepped(start, step, first);
  const VD one = hn::Set(DD(), 1.0);
  return to_floats({hn::Div(one, d.low), hn::Div(one, d.high)});
}
#else
HWY_INLINE VF stepped_floats(double start, double step, int first) {
  const DF df;
  alignas(32) float lanes[8];
  const double base = start + step * first;
  for (size_t k = 0; k < hn::Lanes(df); ++k)
    lanes[k] = static_cast<float>(base + static_cast<double>(k) * step);
  return hn::Load(df, lanes);
}

HWY_INLINE VF stepped_reciprocals(double start, double step, int first) {
  const DF df;
  alignas(32) float lanes[8];
  const double base = start + step * first;
  for (size_t k = 0; k < hn::Lanes(df); ++k)
    lanes[k] = static_cast<float>(1.0 / (base + static_cast<double>(k) * step));
  return hn::Load(df, lanes);
}
#endif

// bilinear_footprint on one axis, t in texel space (texel centres at integers): the two texel
// indices, clamped to the picture, and the weight of the second in 256ths.
struct Axis {
  VI first, second, weight;
};

HWY_INLINE Axis axis_of(VF t, VF size, VI last) {
  const DF df;
  const DI di;
  t = lanes::max_or_second(t, hn::Set(df, -1.0f));  // a NaN becomes -1
  t = lanes::min_or_second(t, size);
  const VF shifted = hn::Add(t, hn::Set(df, 1.0f));
  const VI index = truncated(shifted);  // floor(t) + 1, as t >= -1
  const VF fraction = hn::Sub(shifted, hn::ConvertTo(df, index));
  const VI weight = truncated(hn::Add(hn::Mul(fraction, hn::Set(df, 256.0f)), hn::Set(df, 0.5f)));
  const VI before = hn::Sub(index, hn::Set(di, 1));
  // Built whole: a struct of vectors default-constructed outside the target's attributes does not
  // compile for NEON.
  return {hn::Min(hn::Max(before, hn::Zero(di)), last), hn::Min(index, last), weight};
}

// A channel of the lit colour as StandardShade computes it: the texel's byte / 255 times the
// tint, times the light factor (ambient + light * diffuse), plus the emission; then a byte as
// StandardShade::to_bytes rounds it.
template <int kShift>
HWY_INLINE VU channel(VU texel, float tint, VF factor, float emission) {
  const DF df;
  const VU byte = hn::And(hn::ShiftRight<kShift>(texel), hn::Set(DU(), 0xFFu));
  VF c = hn::Mul(hn::Mul(hn::ConvertTo(df, hn::BitCast(DI(), byte)), hn::Set(df, 1.0f / 255.0f)),
                 hn::Set(df, tint));
  c = hn::Add(hn::Mul(c, factor), hn::Set(df, emission));
  c = lanes::min_or_second(lanes::max_or_second(c, hn::Zero(df)), hn::Set(df, 1.0f));  // NaN: 0
  return hn::BitCast(DU(), truncated(hn::Add(hn::Mul(c, hn::Set(df, 255.0f)), hn::Set(df, 0.5f))));
}

HWY_INLINE VF light_factor(float ambient, float light, VF diffuse) {
  const DF df;
  return hn::Add(hn::Set(df, ambient), hn::Mul(hn::Set(df, light), diffuse));
}

// The colours of the pixels from `first` as packed RGBA8, every lane computed.
HWY_INLINE VU colours(const StandardShade& shade, const RowInterpolants& row, int first) {
  const DF df;
  const DI di;
  const DU du;
  const Sampler& t = shade.texture;
  const VF rw = row.affine ? hn::Set(df, row.affine_w) : stepped_reciprocals(row.iw, row.sw, first);
  const VF u = hn::Mul(stepped_floats(row.uw, row.su, first), rw);
  const VF v = hn::Mul(stepped_floats(row.vw, row.sv, first), rw);
  const VF diffuse = hn::Mul(stepped_floats(row.lw, row.sl, first), rw);
  // The footprint (bilinear_footprint): texel centres at (i + 0.5) / size, v = 1 at the top.
  const VF width = hn::Set(df, t.fwidth), height = hn::Set(df, t.fheight);
  const Axis x =
      axis_of(hn::Sub(hn::Mul(u, width), hn::Set(df, 0.5f)), width, hn::Set(di, t.width - 1));
  const Axis y = axis_of(hn::Sub(hn::Mul(hn::Sub(hn::Set(df, 1.0f), v), height), hn::Set(df, 0.5f)),
                         height, hn::Set(di, t.height - 1));
  const VI stride = hn::Set(di, t.width);
  const VI row0 = hn::Mul(y.first, stride), row1 = hn::Mul(y.second, stride);
  const uint32_t* texels = reinterpret_cast<const uint32_t*>(t.data);
  const VU p00 = lanes::gather_index(du, texels, hn::Add(row0, x.first));
  const VU p10 = lanes::gather_index(du, texels, hn::Add(row0, x.second));
  const VU p01 = lanes::gather_index(du, texels, hn::Add(row1, x.first));
  const VU p11 = lanes::gather_index(du, texels, hn::Add(row1, x.second));
  const VU texel = lanes::blend_rgba8(du, p00, p10, p01, p11, hn::BitCast(du, x.weight),
                                      hn::BitCast(du, y.weight));
  const Color e = shade.emission ? shade.emission_color : Color{0, 0, 0, 0};
  const VU r =
      channel<0>(texel, shade.tint.r, light_factor(shade.ambient.r, shade.light.r, diffuse), e.r);
  const VU g =
      channel<8>(texel, shade.tint.g, light_factor(shade.ambient.g, shade.light.g, diffuse), e.g);
  const VU b =
      channel<16>(texel, shade.tint.b, light_factor(shade.ambient.b, shade.light.b, diffuse), e.b);
  const VU a = channel<24>(texel, shade.tint.a, hn::Set(df, 1.0f), 0.0f);  // unlit
  return hn::Or(hn::Or(r, hn::ShiftLeft<8>(g)), hn::Or(hn::ShiftLeft<16>(b), hn::ShiftLeft<24>(a)));
}

// The run's pixels a vector at a time. Where the processor has masked loads and stores that leave
// the other lanes alone (AVX2 and later), the last pixels are one more masked vector; elsewhere
// they go through lanes staged on the stack, so that nothing past the run is read or written.
bool StandardRunLanes(const StandardShade& shade, const RowInterpolants& row, uint8_t* px,
                      float* depth, int n) {
  const DF df;
  const DU du;
  const int lanes = static_cast<int>(hn::Lanes(df));
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
  for (int first = 0; first < n; first += lanes) {
    const hn::Mask<DF> valid = hn::FirstN(df, static_cast<size_t>(n - first));
    const VF z = stepped_floats(row.z, row.sz, first);
    const hn::Mask<DF> pass =
        depth ? hn::And(valid, hn::Le(z, hn::MaskedLoad(valid, df, depth + first))) : valid;
    if (hn::AllFalse(df, pass)) continue;
    hn::BlendedStore(colours(shade, row, first), hn::RebindMask(du, pass), du,
                     reinterpret_cast<uint32_t*>(px + 4 * first));
    if (depth) hn::BlendedStore(z, pass, df, depth + first);
  }
  return true;
#else
  int first = 0;
  for (; first + lanes <= n; first += lanes) {
    const VF z = stepped_floats(row.z, row.sz, first);
    const hn::Mask<DF> pass =
        depth ? hn::Le(z, hn::LoadU(df, depth + first)) : hn::FirstN(df, lanes);
    if (hn::AllFalse(df, pass)) continue;
    // Every lane lies inside the run, so a store that reads and writes back the lanes it keeps
    // (as 128-bit builds blend) touches only this run's pixels.
    hn::BlendedStore(colours(shade, row, first), hn::RebindMask(du, pass), du,
                     reinterpret_cast<uint32_t*>(px + 4 * first));
    if (depth) hn::BlendedStore(z, pass, df, depth + first);
  }
  const int rest = n - first;
  if (rest == 0) return true;
  alignas(32) float behind[8] = {};
  if (depth) std::memcpy(behind, depth + first, sizeof(float) * rest);
  const VF z = stepped_floats(row.z, row.sz, first);
  hn::Mask<DF> pass = hn::FirstN(df, rest);
  if (depth) pass = hn::And(pass, hn::Le(z, hn::Load(df, behind)));
  if (hn::AllFalse(df, pass)) return true;
  alignas(32) uint32_t rgba[8];
  alignas(32) float depths[8];
  alignas(32) int32_t passed[8];
  hn::Store(colours(shade, row, first), du, rgba);
  hn::Store(z, df, depths);
  hn::Store(hn::VecFromMask(DI(), hn::RebindMask(DI(), pass)), DI(), passed);
  for (int k = 0; k < rest; ++k) {
    if (!passed[k]) continue;
    std::memcpy(px + 4 * (first + k), &rgba[k], 4);
    if (depth) depth[first + k] = depths[k];
  }
  return true;
#endif
}
#else
bool StandardRunLanes(const StandardShade&, const RowInterpolants&, uint8_t*, float*, int) {
  return false;  // no vectors: the per-pixel path draws the run
}
#endif

StandardRunKernel StandardRunPointer() { return &StandardRunLanes; }

}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::raster::detail {

HWY_EXPORT(StandardRunLanes);
HWY_EXPORT(StandardRunPointer);

bool standard_run_serves(const StandardShade& shade) {
  const Sampler& t = shade.texture;
  return vector_paths() && t.valid() && t.channels == 4 &&
         !(shade.emission && shade.emission_map.valid()) &&
         int64_t{t.width} * t.height * 4 < (int64_t{1} << 31);
}

bool standard_run(const StandardShade& shade, const RowInterpolants& row, uint8_t* px, float* depth,
                  int n) {
  return HWY_DYNAMIC_DISPATCH(StandardRunLanes)(shade, row, px, depth, n);
}

StandardRunKernel standard_run_kernel() { return HWY_DYNAMIC_DISPATCH(StandardRunPointer)(); }

}  // namespace snowy::raster::detail
#endif  // HWY_ONCE
