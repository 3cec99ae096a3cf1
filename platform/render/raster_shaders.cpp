#include "platform/render/raster_shaders.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/vector_kernels.h"

// The camera image's vector paths are written once, on Highway's portable vectors, and built for
// every instruction set Highway targets here (AVX-512, AVX2, SSE4, SSSE3 on x86-64; NEON on ARM;
// SIMD128 on wasm); the best the processor runs is chosen at run time. A lane holds a pixel and
// computes what the scalar twin computes for it, so the bytes are the scalar ones. The kernels keep
// vectors in small structs, which the sizeless vectors of SVE and RISC-V do not allow: those
// builds are left out (NEON serves ARM).
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/render/raster_shaders.cpp"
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
using D32 = hn::CappedTag<uint32_t, 8>;
using DI32 = hn::RebindToSigned<D32>;
using DI16 = hn::Repartition<int16_t, D32>;
using D64 = hn::Repartition<uint64_t, D32>;  // the first or second half of the pixels
using V32 = hn::Vec<D32>;
using VI32 = hn::Vec<DI32>;
using V64 = hn::Vec<D64>;

// (first * (256 - w) + second * w) for the byte pairs in the low and high 16 bits of each lane:
// one multiply-add of 16-bit pairs.
HWY_INLINE V32 pair_blend(V32 pairs, V32 w) {
  const D32 d;
  const DI32 di;
  const DI16 d16;
  const V32 weights = hn::Or(hn::Sub(hn::Set(d, 256u), w), hn::ShiftLeft<16>(w));
  VI32 odd = hn::Zero(di);
  const VI32 even = hn::ReorderWidenMulAccumulate(di, hn::BitCast(d16, pairs),
                                                  hn::BitCast(d16, weights), hn::Zero(di), odd);
  return hn::BitCast(d, hn::RearrangeToOddPlusEven(even, odd));
}

// Two luminance bytes as a pair for pair_blend: l0 | l1 << 16.
HWY_INLINE V32 luma_pair(V32 g) {
  const D32 d;
  return hn::Or(hn::And(g, hn::Set(d, 0xFFu)), hn::ShiftLeft<8>(hn::And(g, hn::Set(d, 0xFF00u))));
}

// Rows blended unrounded, then the columns rounded once, as BackgroundYuvShade::Runs.
HWY_INLINE V32 column_blend(V32 top, V32 bottom, V32 w) {
  const D32 d;
  const V32 sum = hn::Add(hn::Mul(top, hn::Sub(hn::Set(d, 256u), w)), hn::Mul(bottom, w));
  return hn::ShiftRight<16>(hn::Add(sum, hn::Set(d, 32768u)));
}

// Pixels from their footprints (as YuvBatch lays them out): packed RGBA8 in 32-bit lanes.
HWY_INLINE V32 yuv_pixels(V32 luma, V32 c0, V32 c1, V32 lw, V32 cw) {
  const D32 d;
  const V32 low = hn::Set(d, 0xFFFFu), bytes = hn::Set(d, 0x00FF00FFu);
  const V32 l0 = luma_pair(hn::And(luma, low)), l1 = luma_pair(hn::ShiftRight<16>(luma));
  const V32 wlx = hn::And(lw, low), wly = hn::ShiftRight<16>(lw);
  const V32 wcx = hn::And(cw, low), wcy = hn::ShiftRight<16>(cw);
  const V32 y = column_blend(pair_blend(l0, wlx), pair_blend(l1, wlx), wly);
  const V32 cb =
      column_blend(pair_blend(hn::And(c0, bytes), wcx), pair_blend(hn::And(c1, bytes), wcx), wcy);
  const V32 cr = column_blend(pair_blend(hn::And(hn::ShiftRight<8>(c0), bytes), wcx),
                              pair_blend(hn::And(hn::ShiftRight<8>(c1), bytes), wcx), wcy);
  return lanes::yuv_to_rgba(d, y, cb, cr);
}

void ShadeYuvBatch(YuvBatch& batch) {
  const D32 d;
  alignas(32) uint32_t pixels[YuvBatch::kSize];
  for (int g = 0; g < batch.count; g += static_cast<int>(hn::Lanes(d)))
    hn::Store(yuv_pixels(hn::Load(d, batch.luma + g), hn::Load(d, batch.chroma_top + g),
                         hn::Load(d, batch.chroma_bottom + g), hn::Load(d, batch.luma_weights + g),
                         hn::Load(d, batch.chroma_weights + g)),
              d, pixels + g);
  for (int k = 0; k < batch.count; ++k) std::memcpy(batch.out[k], &pixels[k], 4);
  batch.count = 0;
}

// A fixed-point position along a run in 64-bit lanes, a vector of pixels at a time: the first and
// second half of the pixels, and the step to the next vector.
struct RunPositions {
  V64 low, high, step;
};

HWY_INLINE RunPositions positions_of(int64_t t, int64_t step) {
  const D64 d64;
  const size_t half = hn::Lanes(d64);
  alignas(64) uint64_t ramp[8];
  for (size_t k = 0; k < 2 * half; ++k)
    ramp[k] = static_cast<uint64_t>(t) + static_cast<uint64_t>(step) * k;
  return {hn::Load(d64, ramp), hn::Load(d64, ramp + half),
          hn::Set(d64, static_cast<uint64_t>(step) * 2 * half)};
}

HWY_INLINE void advance(RunPositions& p) {
  p.low = hn::Add(p.low, p.step), p.high = hn::Add(p.high, p.step);
}

// The low 32 bits of both halves' lanes, in pixel order.
HWY_INLINE V32 low_words(V64 low, V64 high) {
  const D32 d;
  return hn::ConcatEven(d, hn::BitCast(d, high), hn::BitCast(d, low));
}

// The texel of each lane's position (non-negative: the footprints lie inside the picture).
HWY_INLINE V32 texels_of(const RunPositions& p) {
  return low_words(hn::ShiftRight<kFrac>(p.low), hn::ShiftRight<kFrac>(p.high));
}

// weight_of for 32-bit lanes holding positions (or their low 32 bits).
HWY_INLINE V32 lane_weights(V32 t) {
  const D32 d;
  return hn::ShiftRight<kFrac - 8>(hn::Add(hn::And(t, hn::Set(d, static_cast<uint32_t>(kFracMask))),
                                           hn::Set(d, static_cast<uint32_t>(kFracOne >> 9))));
}

HWY_INLINE V32 weights_of(const RunPositions& p) { return lane_weights(low_words(p.low, p.high)); }

// 32-bit words read from row + at[k] for lane k (plain loads, as the scalar path reads them).
HWY_INLINE V32 words_at(const uint8_t* row, const uint32_t* at) {
  const D32 d;
  alignas(32) uint32_t words[8];
  for (size_t k = 0; k < hn::Lanes(d); ++k) std::memcpy(&words[k], row + at[k], 4);
  return hn::Load(d, words);
}

// The RGBA8 footprints of the pixels whose top-left texels lie at texel offsets[k] from `top`:
// each row's two texels are read as one 64-bit pair, by plain loads (gathers are microcoded and
// slow on some processors), then split into the first and the second texels of the lanes.
struct Footprints {
  V32 p00, p10, p01, p11;
};

HWY_INLINE Footprints footprints_at(const uint32_t* top, const int32_t* offsets, int width) {
  const D32 d;
  const D64 d64;
  const size_t lanes = hn::Lanes(d), half = hn::Lanes(d64);
#if HWY_TARGET == HWY_WASM
  // Each pair straight into its lane: staged on the stack, the vectors' loads wait for the
  // pairs' stores there.
  (void)lanes, (void)half, (void)d64;
  const auto pairs = [&](const uint32_t* row, size_t k) {
    const v128_t first = wasm_v128_load64_zero(row + offsets[k]);
    return hn::BitCast(d, V64{wasm_v128_load64_lane(row + offsets[k + 1], first, 1)});
  };
  const V32 t0 = pairs(top, 0), t1 = pairs(top, 2);
  const V32 b0 = pairs(top + width, 0), b1 = pairs(top + width, 2);
#else
  alignas(32) uint64_t upper[8], lower[8];
  for (size_t k = 0; k < lanes; ++k) {
    std::memcpy(&upper[k], top + offsets[k], 8);
    std::memcpy(&lower[k], top + width + offsets[k], 8);
  }
  const V32 t0 = hn::BitCast(d, hn::Load(d64, upper));
  const V32 t1 = hn::BitCast(d, hn::Load(d64, upper + half));
  const V32 b0 = hn::BitCast(d, hn::Load(d64, lower));
  const V32 b1 = hn::BitCast(d, hn::Load(d64, lower + half));
#endif
  return {hn::ConcatEven(d, t1, t0), hn::ConcatOdd(d, t1, t0), hn::ConcatEven(d, b1, b0),
          hn::ConcatOdd(d, b1, b0)};
}

int YuvRunLanes(const Sampler& luma, const Sampler& chroma, uint8_t* out, int n, int64_t lx,
                int64_t ly, int64_t cx, int64_t cy, int64_t lsx, int64_t lsy, int64_t csx,
                int64_t csy) {
  const D32 d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const size_t luma_stride = static_cast<size_t>(luma.width);
  const size_t chroma_stride = static_cast<size_t>(chroma.width) * 2;
  const V32 luma_width = hn::Set(d, static_cast<uint32_t>(luma.width));
  const V32 chroma_row = hn::Set(d, static_cast<uint32_t>(chroma_stride));
  RunPositions plx = positions_of(lx, lsx), ply = positions_of(ly, lsy);
  RunPositions pcx = positions_of(cx, csx), pcy = positions_of(cy, csy);
  int k = 0;
  for (; k + lanes <= n; k += lanes, out += 4 * lanes) {
    const V32 lw = hn::Or(weights_of(plx), hn::ShiftLeft<16>(weights_of(ply)));
    const V32 cw = hn::Or(weights_of(pcx), hn::ShiftLeft<16>(weights_of(pcy)));
    alignas(32) uint32_t lo[8], co[8];
    hn::Store(hn::Add(hn::Mul(texels_of(ply), luma_width), texels_of(plx)), d, lo);
    hn::Store(hn::Add(hn::Mul(texels_of(pcy), chroma_row), hn::ShiftLeft<1>(texels_of(pcx))), d,
              co);
    // Each luminance pair is the low half of four bytes read from its row (the picture goes on
    // past it: the footprint's second texel is inside).
    alignas(32) uint32_t pairs[8];
    for (int i = 0; i < lanes; ++i) {
      uint16_t top, bottom;
      std::memcpy(&top, luma.data + lo[i], 2);
      std::memcpy(&bottom, luma.data + lo[i] + luma_stride, 2);
      pairs[i] = top | uint32_t{bottom} << 16;
    }
    const V32 c0 = words_at(chroma.data, co), c1 = words_at(chroma.data + chroma_stride, co);
    hn::StoreU(yuv_pixels(hn::Load(d, pairs), c0, c1, lw, cw), d, reinterpret_cast<uint32_t*>(out));
    advance(plx), advance(ply), advance(pcx), advance(pcy);
  }
  return k;
}

int BlendRgbaRunLanes(const Sampler& s, uint8_t* out, int n, int64_t tx, int64_t ty, int64_t sx,
                      int64_t sy) {
  const D32 d;
  const DI32 di;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const uint32_t* texels = reinterpret_cast<const uint32_t*>(s.data);
  const V32 width = hn::Set(d, static_cast<uint32_t>(s.width));
  RunPositions px = positions_of(tx, sx), py = positions_of(ty, sy);
  int k = 0;
  for (; k + lanes <= n; k += lanes, out += 4 * lanes) {
    alignas(32) int32_t at[8];
    hn::Store(hn::BitCast(di, hn::Add(hn::Mul(texels_of(py), width), texels_of(px))), di, at);
    const Footprints f = footprints_at(texels, at, s.width);
    hn::StoreU(lanes::blend_rgba8(d, f.p00, f.p10, f.p01, f.p11, weights_of(px), weights_of(py)), d,
               reinterpret_cast<uint32_t*>(out));
    advance(px), advance(py);
  }
  return k;
}

// A block's pixels laid end to end in lanes: each pixel's positions on A axes (relative to a base
// texel, exact as fits_lanes), written row by row a vector at a time, then shaded a vector at a
// time into a staging row, whose pieces are copied to their rows. Long blocks go in several
// batches.
template <int A>
struct Packed {
  static constexpr int kPixels = 512;
  alignas(32) int32_t position[A][kPixels + 8];
  alignas(32) uint32_t colour[kPixels + 8];
  struct Piece {
    uint8_t* out;
    int start, n;
  };
  Piece pieces[kPixels];
  int count = 0, piece_count = 0;
};

// One axis of a texel map in lanes: positions origin + (k + lane) * step along a row.
struct LaneAxis {
  int64_t per_x, per_y;
  int32_t origin;  // the position of the block's first row, column 0, relative to its base texel

  // Writes the positions of the n pixels from column lo of row q, a vector at a time (up to a
  // vector less one more past the end, which later rows or the batch's end overwrite).
  HWY_INLINE void write(int32_t* at, int q, int lo, int n) const {
    const DI32 di;
    const int lanes = static_cast<int>(hn::Lanes(di));
    const int32_t x = static_cast<int32_t>(per_x);
    VI32 p = hn::Add(hn::Set(di, origin + static_cast<int32_t>(per_x * lo + per_y * q)),
                     hn::Mul(hn::Iota(di, 0), hn::Set(di, x)));
    const VI32 step = hn::Set(di, static_cast<int32_t>(static_cast<uint32_t>(x) * lanes));
    for (int k = 0; k < n; k += lanes, p = hn::Add(p, step)) hn::StoreU(p, di, at + k);
  }
};

// Copies the staged colours of every piece to its row: whole vectors, then the last pixels one by
// one, or by a masked store where the processor has one that leaves the other lanes untouched (a
// read-and-write-back would race with the band below on another thread).
template <int A>
HWY_INLINE void write_pieces(const Packed<A>& packed) {
  const D32 d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  for (int p = 0; p < packed.piece_count; ++p) {
    const auto& piece = packed.pieces[p];
    const uint32_t* from = packed.colour + piece.start;
    uint32_t* out = reinterpret_cast<uint32_t*>(piece.out);
    int k = 0;
    for (; k + lanes <= piece.n; k += lanes) hn::StoreU(hn::LoadU(d, from + k), d, out + k);
    if (k == piece.n) continue;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    hn::BlendedStore(hn::LoadU(d, from + k), hn::FirstN(d, piece.n - k), d, out + k);
#else
    for (; k < piece.n; ++k) std::memcpy(out + k, from + k, 4);
#endif
  }
}

// Walks a block's runs into batches of Packed<A>: `positions(piece_start, row, lo, n)` writes the
// positions of a piece, `shade(packed)` shades and writes a full or final batch.
template <int A, class Positions, class Shade>
HWY_INLINE void pack_rows(const RowBlock& block, Packed<A>& packed, Positions positions,
                          Shade shade) {
  // The counts stay in registers between batches (the positions' stores could alias them).
  int count = packed.count, pieces = packed.piece_count;
  uint8_t* row = block.out;
  for (int q = 0; q < block.count; ++q, row += block.stride) {
    int lo = block.runs[q].lo, n = block.runs[q].n;
    while (n > 0) {
      const int take = std::min(n, Packed<A>::kPixels - count);
      positions(count, q, lo, take);
      packed.pieces[pieces++] = {row + 4 * lo, count, take};
      count += take, lo += take, n -= take;
      if (count == Packed<A>::kPixels) {
        packed.count = count, packed.piece_count = pieces;
        shade(packed);
        count = pieces = 0;
      }
    }
  }
  packed.count = count, packed.piece_count = pieces;
  if (count > 0) shade(packed);
}

// Lanes past the batch's last pixel repeat it, so that their reads stay inside the picture.
template <int A>
HWY_INLINE void repeat_last(Packed<A>& packed) {
  const DI32 di;
  for (int a = 0; a < A; ++a)
    hn::StoreU(hn::Set(di, packed.position[a][packed.count - 1]), di,
               packed.position[a] + packed.count);
}

// The texel offsets (row * stride + column << shift) of positions relative to a base texel.
template <int kShift>
HWY_INLINE VI32 offsets_of(VI32 x, VI32 y, VI32 stride) {
  return hn::Add(hn::Mul(hn::ShiftRight<kFrac>(y), stride),
                 hn::ShiftLeft<kShift>(hn::ShiftRight<kFrac>(x)));
}

bool BlendRgbaRows(const Sampler& s, const TexelMap& map, const RowBlock& block) {
  int64_t ox, oy;
  map.at(0, block.first, ox, oy);
  const uint32_t* top = reinterpret_cast<const uint32_t*>(s.data) +
                        static_cast<size_t>(oy >> kFrac) * s.width +
                        static_cast<size_t>(ox >> kFrac);
  const auto fx = static_cast<int32_t>(ox & kFracMask), fy = static_cast<int32_t>(oy & kFracMask);
  Packed<2> packed;
  const LaneAxis x{map.x_per_x, map.x_per_y, fx}, y{map.y_per_x, map.y_per_y, fy};
  auto positions = [&](int start, int q, int lo, int n) HWY_ATTR {
    x.write(packed.position[0] + start, q, lo, n);
    y.write(packed.position[1] + start, q, lo, n);
  };
  auto shade = [&](Packed<2>& p) HWY_ATTR {
    const D32 d;
    const DI32 di;
    const VI32 width = hn::Set(di, s.width);
    const int lanes = static_cast<int>(hn::Lanes(d));
    repeat_last(p);
    // Texel offsets and weights first, in place of the positions, for the whole batch: the blend
    // then reads each offset from memory long stored, without waiting on a store to forward.
    int32_t* offsets = reinterpret_cast<int32_t*>(p.colour);
    for (int g = 0; g < p.count; g += lanes) {
      int32_t* x = p.position[0] + g;
      int32_t* y = p.position[1] + g;
      const VI32 px = hn::Load(di, x), py = hn::Load(di, y);
      hn::Store(offsets_of<0>(px, py, width), di, offsets + g);
      hn::Store(hn::BitCast(di, lane_weights(hn::BitCast(d, px))), di, x);
      hn::Store(hn::BitCast(di, lane_weights(hn::BitCast(d, py))), di, y);
    }
    for (int g = 0; g < p.count; g += lanes) {
      // The offsets of group g are read before its colours take their place.
      const Footprints f = footprints_at(top, offsets + g, s.width);
      const V32 wx = hn::BitCast(d, hn::Load(di, p.position[0] + g));
      const V32 wy = hn::BitCast(d, hn::Load(di, p.position[1] + g));
      hn::Store(lanes::blend_rgba8(d, f.p00, f.p10, f.p01, f.p11, wx, wy), d, p.colour + g);
    }
    write_pieces(p);
    p.count = p.piece_count = 0;
  };
  pack_rows(block, packed, positions, shade);
  return true;
}

// As BlendRgbaRows, on four axes: luminance x, y, chrominance x, y.
bool YuvRows(const Sampler& luma, const Sampler& chroma, const TexelMap& luma_map,
             const TexelMap& chroma_map, const RowBlock& block) {
  int64_t lx, ly, cx, cy;
  luma_map.at(0, block.first, lx, ly);
  chroma_map.at(0, block.first, cx, cy);
  const size_t luma_row = static_cast<size_t>(luma.width);
  const size_t chroma_row = static_cast<size_t>(chroma.width) * 2;
  const uint8_t* luma_top =
      luma.data + static_cast<size_t>(ly >> kFrac) * luma_row + static_cast<size_t>(lx >> kFrac);
  const uint8_t* chroma_top = chroma.data + static_cast<size_t>(cy >> kFrac) * chroma_row +
                              2 * static_cast<size_t>(cx >> kFrac);
  const LaneAxis axes[4] = {
      {luma_map.x_per_x, luma_map.x_per_y, static_cast<int32_t>(lx & kFracMask)},
      {luma_map.y_per_x, luma_map.y_per_y, static_cast<int32_t>(ly & kFracMask)},
      {chroma_map.x_per_x, chroma_map.x_per_y, static_cast<int32_t>(cx & kFracMask)},
      {chroma_map.y_per_x, chroma_map.y_per_y, static_cast<int32_t>(cy & kFracMask)}};
  Packed<4> packed;
  auto positions = [&](int start, int q, int lo, int n) HWY_ATTR {
    for (int a = 0; a < 4; ++a) axes[a].write(packed.position[a] + start, q, lo, n);
  };
  auto shade = [&](Packed<4>& p) HWY_ATTR {
    const D32 d;
    const DI32 di;
    const VI32 luma_width = hn::Set(di, luma.width);
    const VI32 chroma_width = hn::Set(di, static_cast<int32_t>(chroma_row));
    const V32 low = hn::Set(d, 0xFFFFu);
    const int lanes = static_cast<int>(hn::Lanes(d));
    repeat_last(p);
    // Offsets and weights first, for the whole batch, in place of the positions (luminance
    // offsets in the staging row): the loads below then read offsets long stored. Offsets are
    // from the tops (the base texels), which positions left of or above them make negative.
    int32_t* luma_at = reinterpret_cast<int32_t*>(p.colour);
    int32_t* chroma_at = p.position[2];
    for (int g = 0; g < p.count; g += lanes) {
      const VI32 plx = hn::Load(di, p.position[0] + g), ply = hn::Load(di, p.position[1] + g);
      const VI32 pcx = hn::Load(di, p.position[2] + g), pcy = hn::Load(di, p.position[3] + g);
      hn::Store(offsets_of<0>(plx, ply, luma_width), di, luma_at + g);
      hn::Store(offsets_of<1>(pcx, pcy, chroma_width), di, chroma_at + g);
      const V32 lw = hn::Or(lane_weights(hn::BitCast(d, plx)),
                            hn::ShiftLeft<16>(lane_weights(hn::BitCast(d, ply))));
      const V32 cw = hn::Or(lane_weights(hn::BitCast(d, pcx)),
                            hn::ShiftLeft<16>(lane_weights(hn::BitCast(d, pcy))));
      hn::Store(hn::BitCast(di, lw), di, p.position[0] + g);
      hn::Store(hn::BitCast(di, cw), di, p.position[1] + g);
    }
    for (int g = 0; g < p.count; g += lanes) {
      alignas(32) uint32_t top[8], bottom[8], c0[8], c1[8];
      for (int k = 0; k < lanes; ++k) {
        const int32_t l = luma_at[g + k], c = chroma_at[g + k];
        std::memcpy(&top[k], luma_top + l, 4);
        std::memcpy(&bottom[k], luma_top + luma_row + l, 4);
        std::memcpy(&c0[k], chroma_top + c, 4);
        std::memcpy(&c1[k], chroma_top + chroma_row + c, 4);
      }
      // Each luminance pair is the low half of four bytes read from its row.
      const V32 l = hn::Or(hn::And(hn::Load(d, top), low), hn::ShiftLeft<16>(hn::Load(d, bottom)));
      const V32 lw = hn::BitCast(d, hn::Load(di, p.position[0] + g));
      const V32 cw = hn::BitCast(d, hn::Load(di, p.position[1] + g));
      // The luminance offsets of group g are read before its colours take their place.
      hn::Store(yuv_pixels(l, hn::Load(d, c0), hn::Load(d, c1), lw, cw), d, p.colour + g);
    }
    write_pieces(p);
    p.count = p.piece_count = 0;
  };
  pack_rows(block, packed, positions, shade);
  return true;
}

#else  // no vectors: the scalar twins draw

void ShadeYuvBatch(YuvBatch& batch) {
  for (int k = 0; k < batch.count; ++k) {
    auto byte = [](uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    auto blend = [](int a, int b, uint32_t w) { return a * (256 - int(w)) + b * int(w); };
    const uint32_t l = batch.luma[k], t = batch.chroma_top[k], b = batch.chroma_bottom[k];
    const uint32_t lx = batch.luma_weights[k] & 0xFFFF, ly = batch.luma_weights[k] >> 16;
    const uint32_t cx = batch.chroma_weights[k] & 0xFFFF, cy = batch.chroma_weights[k] >> 16;
    auto column = [](int top, int bottom, uint32_t w) {
      return static_cast<int>((uint32_t(top) * (256 - w) + uint32_t(bottom) * w + 32768) >> 16);
    };
    const int y =
        column(blend(byte(l, 0), byte(l, 8), lx), blend(byte(l, 16), byte(l, 24), lx), ly);
    const int cb =
        column(blend(byte(t, 0), byte(t, 16), cx), blend(byte(b, 0), byte(b, 16), cx), cy);
    const int cr =
        column(blend(byte(t, 8), byte(t, 24), cx), blend(byte(b, 8), byte(b, 24), cx), cy);
    const uint32_t p = BackgroundYuvShade::to_rgba(y, cb, cr);
    std::memcpy(batch.out[k], &p, 4);
  }
  batch.count = 0;
}
int YuvRunLanes(const Sampler&, const Sampler&, uint8_t*, int, int64_t, int64_t, int64_t, int64_t,
                int64_t, int64_t, int64_t, int64_t) {
  return 0;
}
int BlendRgbaRunLanes(const Sampler&, uint8_t*, int, int64_t, int64_t, int64_t, int64_t) {
  return 0;
}
bool BlendRgbaRows(const Sampler&, const TexelMap&, const RowBlock&) { return false; }
bool YuvRows(const Sampler&, const Sampler&, const TexelMap&, const TexelMap&, const RowBlock&) {
  return false;
}
#endif

const RasterKernels* Kernels() {
  static constexpr RasterKernels kernels{&ShadeYuvBatch, &YuvRunLanes, &BlendRgbaRunLanes,
                                         &BlendRgbaRows, &YuvRows};
  return &kernels;
}

}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::raster::detail {

namespace {
std::atomic<bool> vector_paths_on{true};
}  // namespace

bool vector_paths() {
  return vector_kernels_allowed() && vector_paths_on.load(std::memory_order_relaxed);
}
void set_vector_paths(bool on) { vector_paths_on.store(on, std::memory_order_relaxed); }

HWY_EXPORT(Kernels);

const RasterKernels& raster_kernels() { return *HWY_DYNAMIC_DISPATCH(Kernels)(); }

}  // namespace snowy::raster::detail
#endif  // HWY_ONCE
