// rgba_to_yuv (declared in camera_frame.h): RGBA frames to luminance and 2 x 2 subsampled
// chrominance planes. Fixed point (16 fractional bits) versions of the BT.601 full-range
// coefficients; rounding adds half a unit before the shift. A frame is converted on every change,
// so this stays cheap: two rows at a time (the luminance of both and the chrominance of their
// blocks, while the rows are in the cache), with a vector twin that does the same integer
// arithmetic a pixel a lane, written once on Highway and built for every instruction set it
// targets here (the best the processor runs is chosen at run time).

#ifndef SNOWY_AR_RGBA_TO_YUV_SHARED
#define SNOWY_AR_RGBA_TO_YUV_SHARED

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ar/camera_frame.h"
#include "platform/core/vector_kernels.h"

namespace snowy::ar::yuv_rows {

constexpr int32_t kHalf = 1 << 15;
inline uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline uint8_t luma_of(int32_t r, int32_t g, int32_t b) {
  return clamp_byte((19595 * r + 38470 * g + 7471 * b + kHalf) >> 16);
}
// From the sums of a block's four pixels: the coefficients divide by 4 again.
inline uint8_t cb_of(int32_t r, int32_t g, int32_t b) {
  return clamp_byte(((128 << 18) - 11058 * r - 21710 * g + 32768 * b + (kHalf << 2)) >> 18);
}
inline uint8_t cr_of(int32_t r, int32_t g, int32_t b) {
  return clamp_byte(((128 << 18) + 32768 * r - 27439 * g - 5329 * b + (kHalf << 2)) >> 18);
}

// Two rows of an image (the same one twice for the last row of an odd height) and their outputs.
struct RowPair {
  const uint8_t* rgba[2];
  uint8_t* luma[2];
  uint8_t* chroma;  // Cb, Cr of each block
  int width;
};

inline RowPair row_pair(const Image& rgba, uint8_t* luma, uint8_t* chroma, int block_row) {
  const int w = rgba.width, h = rgba.height, cw = (w + 1) / 2;
  const int y0 = 2 * block_row, y1 = y0 + 1 < h ? y0 + 1 : y0;
  return {{rgba.row(y0), rgba.row(y1)},
          {luma + static_cast<size_t>(y0) * w, luma + static_cast<size_t>(y1) * w},
          chroma + static_cast<size_t>(block_row) * cw * 2,
          w};
}

// The pixels from column 2 * block on.
inline void convert_row_pair(const RowPair& rows, int block) {
  for (int i = 0; i < 2; ++i)
    for (int x = 2 * block; x < rows.width; ++x) {
      const uint8_t* p = rows.rgba[i] + 4 * x;
      rows.luma[i][x] = luma_of(p[0], p[1], p[2]);
    }
  const uint8_t* r0 = rows.rgba[0];
  const uint8_t* r1 = rows.rgba[1];
  for (; 2 * block < rows.width; ++block) {
    const int x0 = 2 * block, x1 = x0 + 1 < rows.width ? x0 + 1 : x0;
    const int32_t r = r0[4 * x0] + r0[4 * x1] + r1[4 * x0] + r1[4 * x1];
    const int32_t g = r0[4 * x0 + 1] + r0[4 * x1 + 1] + r1[4 * x0 + 1] + r1[4 * x1 + 1];
    const int32_t b = r0[4 * x0 + 2] + r0[4 * x1 + 2] + r1[4 * x0 + 2] + r1[4 * x1 + 2];
    rows.chroma[2 * block] = cb_of(r, g, b);
    rows.chroma[2 * block + 1] = cr_of(r, g, b);
  }
}

}  // namespace snowy::ar::yuv_rows

#endif  // SNOWY_AR_RGBA_TO_YUV_SHARED

// Scalable vectors (SVE) cannot be struct members as the lanes are held here; processors that
// have them also run NEON, which this file's dispatch then takes.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/ar/rgba_to_yuv.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace snowy::ar::yuv_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Sixteen pixels a vector at most: one 512-bit vector on AVX-512, the whole vector elsewhere.
using D32 = hn::CappedTag<uint32_t, 16>;
using DI32 = hn::RebindToSigned<D32>;
using DI16 = hn::Repartition<int16_t, D32>;
using D64 = hn::Repartition<uint64_t, D32>;
using V32 = hn::Vec<D32>;
using VI32 = hn::Vec<DI32>;

HWY_INLINE V32 splat(uint32_t v) { return hn::Set(D32(), v); }
// Two 16-bit multipliers, the first in the low half of each lane.
HWY_INLINE hn::Vec<DI16> pair16(int low, int high) {
  return hn::BitCast(
      DI16(), splat((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF)));
}
// Each lane's two 16-bit halves multiplied by the pair's and summed.
HWY_INLINE VI32 multiply_add_pairs(V32 halves, hn::Vec<DI16> pair) {
  const DI32 d;
  VI32 odd = hn::Zero(d);
  const VI32 even =
      hn::ReorderWidenMulAccumulate(d, hn::BitCast(DI16(), halves), pair, hn::Zero(d), odd);
  return hn::RearrangeToOddPlusEven(even, odd);
}

// The channels of packed pixels in 16-bit halves of their lanes: r | b << 16, g | a << 16.
struct Channels {
  V32 rb, ga;
};
HWY_INLINE Channels channels_of(V32 pixels) {
  const V32 bytes = splat(0x00FF00FFu);
  return {hn::And(pixels, bytes), hn::And(hn::ShiftRight<8>(pixels), bytes)};
}

// luma_of, a pixel a lane. 38470 does not fit a signed 16-bit multiplier, so the green term is
// 32768 g (a shift) plus 5702 g.
HWY_INLINE VI32 luma_lanes(const Channels& c) {
  const DI32 d;
  const VI32 g = hn::BitCast(d, hn::And(c.ga, splat(0xFFFF)));
  const VI32 sum = hn::Add(hn::Add(multiply_add_pairs(c.rb, pair16(19595, 7471)),
                                   multiply_add_pairs(c.ga, pair16(5702, 0))),
                           hn::Add(hn::ShiftLeft<15>(g), hn::Set(d, kHalf)));
  return hn::ShiftRight<16>(sum);  // 0 .. 255: the coefficients add up to 65536
}

// Cb and Cr of the 2 x 2 blocks of a vector's pixels on two rows, as (Cb, Cr) lane pairs.
HWY_INLINE VI32 chroma_lanes(const Channels& top, const Channels& bottom) {
  const DI32 d;
  const D64 d64;
  // Columns, then pairs of columns: the even lanes hold the block sums (at most 1020 a channel,
  // so the 16-bit halves never carry into each other).
  V32 rb = hn::Add(top.rb, bottom.rb), ga = hn::Add(top.ga, bottom.ga);
  rb = hn::Add(rb, hn::BitCast(D32(), hn::ShiftRight<32>(hn::BitCast(d64, rb))));
  ga = hn::Add(ga, hn::BitCast(D32(), hn::ShiftRight<32>(hn::BitCast(d64, ga))));
  const VI32 r = hn::BitCast(d, hn::And(rb, splat(0xFFFF)));
  const VI32 b = hn::BitCast(d, hn::ShiftRight<16>(rb));
  const VI32 bias = hn::Set(d, (128 << 18) + (kHalf << 2));
  // 32768 does not fit a signed 16-bit multiplier either: the b term of Cb and r of Cr shift.
  const VI32 cb = hn::Add(
      hn::Add(multiply_add_pairs(rb, pair16(-11058, 0)), multiply_add_pairs(ga, pair16(-21710, 0))),
      hn::Add(hn::ShiftLeft<15>(b), bias));
  const VI32 cr = hn::Add(
      hn::Add(multiply_add_pairs(rb, pair16(0, -5329)), multiply_add_pairs(ga, pair16(-27439, 0))),
      hn::Add(hn::ShiftLeft<15>(r), bias));
  // Cb in the even lanes, Cr moved up into the odd ones.
  const VI32 cr_up = hn::BitCast(d, hn::ShiftLeft<32>(hn::BitCast(d64, hn::ShiftRight<18>(cr))));
  return hn::OddEven(cr_up, hn::ShiftRight<18>(cb));
}

// Four vectors of values within 0 .. 255 as bytes in order: the low halves of the 32-bit lanes,
// then the low bytes of those.
HWY_INLINE hn::Vec<hn::Repartition<uint8_t, D32>> bytes_of(VI32 a, VI32 b, VI32 c, VI32 d) {
  const hn::Repartition<uint16_t, D32> d16;
  const hn::Repartition<uint8_t, D32> d8;
  const auto ab = hn::ConcatEven(d16, hn::BitCast(d16, b), hn::BitCast(d16, a));
  const auto cd = hn::ConcatEven(d16, hn::BitCast(d16, d), hn::BitCast(d16, c));
  return hn::ConcatEven(d8, hn::BitCast(d8, cd), hn::BitCast(d8, ab));
}

// clamp_byte's clamp.
HWY_INLINE VI32 clamped(VI32 v) {
  const DI32 d;
  return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255));
}

// Whole groups of four vectors of pixels of both rows, then the rest as the scalar twin does.
void ConvertRowPairs(const Image& rgba, int first_block_row, int end_block_row, uint8_t* luma,
                     uint8_t* chroma) {
  const D32 d;
  const hn::Repartition<uint8_t, D32> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  for (int block_row = first_block_row; block_row < end_block_row; ++block_row) {
    const RowPair rows = row_pair(rgba, luma, chroma, block_row);
    const auto* top = reinterpret_cast<const uint32_t*>(rows.rgba[0]);
    const auto* bottom = reinterpret_cast<const uint32_t*>(rows.rgba[1]);
    int x = 0;
    for (; x + 4 * lanes <= rows.width; x += 4 * lanes) {
      Channels t[4] = {channels_of(hn::LoadU(d, top + x)),
                       channels_of(hn::LoadU(d, top + x + lanes)),
                       channels_of(hn::LoadU(d, top + x + 2 * lanes)),
                       channels_of(hn::LoadU(d, top + x + 3 * lanes))};
      Channels b[4] = {channels_of(hn::LoadU(d, bottom + x)),
                       channels_of(hn::LoadU(d, bottom + x + lanes)),
                       channels_of(hn::LoadU(d, bottom + x + 2 * lanes)),
                       channels_of(hn::LoadU(d, bottom + x + 3 * lanes))};
      hn::StoreU(bytes_of(luma_lanes(t[0]), luma_lanes(t[1]), luma_lanes(t[2]), luma_lanes(t[3])),
                 d8, rows.luma[0] + x);
      hn::StoreU(bytes_of(luma_lanes(b[0]), luma_lanes(b[1]), luma_lanes(b[2]), luma_lanes(b[3])),
                 d8, rows.luma[1] + x);
      // Two bytes a block.
      hn::StoreU(bytes_of(clamped(chroma_lanes(t[0], b[0])), clamped(chroma_lanes(t[1], b[1])),
                          clamped(chroma_lanes(t[2], b[2])), clamped(chroma_lanes(t[3], b[3]))),
                 d8, rows.chroma + x);
    }
    convert_row_pair(rows, x / 2);
  }
}
#else
void ConvertRowPairs(const Image& rgba, int first_block_row, int end_block_row, uint8_t* luma,
                     uint8_t* chroma) {
  for (int block_row = first_block_row; block_row < end_block_row; ++block_row)
    convert_row_pair(row_pair(rgba, luma, chroma, block_row), 0);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace snowy::ar::yuv_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::ar {
namespace yuv_rows {
HWY_EXPORT(ConvertRowPairs);
void convert_row_pairs(const Image& rgba, int first_block_row, int end_block_row, uint8_t* luma,
                       uint8_t* chroma) {
  HWY_DYNAMIC_DISPATCH(ConvertRowPairs)(rgba, first_block_row, end_block_row, luma, chroma);
}
}  // namespace yuv_rows

void rgba_rows_to_yuv(const Image& rgba, int first_block_row, int end_block_row, uint8_t* luma,
                      uint8_t* chroma, InstructionSet instructions) {
  first_block_row = std::max(first_block_row, 0);
  end_block_row = std::min(end_block_row, (rgba.height + 1) / 2);
  if (instructions == InstructionSet::best && vector_kernels_allowed()) {
    yuv_rows::convert_row_pairs(rgba, first_block_row, end_block_row, luma, chroma);
    return;
  }
  for (int by = first_block_row; by < end_block_row; ++by)
    yuv_rows::convert_row_pair(yuv_rows::row_pair(rgba, luma, chroma, by), 0);
}

void rgba_to_yuv(const Image& rgba, std::vector<uint8_t>& luma, std::vector<uint8_t>& chroma,
                 InstructionSet instructions) {
  const int w = rgba.width, h = rgba.height;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  luma.resize(static_cast<size_t>(w) * h);
  chroma.resize(static_cast<size_t>(cw) * ch * 2);
  rgba_rows_to_yuv(rgba, 0, ch, luma.data(), chroma.data(), instructions);
}

}  // namespace snowy::ar
#endif  // HWY_ONCE
