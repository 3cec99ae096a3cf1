#include "platform/render/raster_shaders.h"

#include "platform/core/vector_kernels.h"

#include <atomic>

namespace snowy::raster::detail {

namespace {
std::atomic<bool> vector_paths_on{true};
}  // namespace

bool vector_paths() {
  return vector_kernels_allowed() && vector_paths_on.load(std::memory_order_relaxed);
}
void set_vector_paths(bool on) { vector_paths_on.store(on, std::memory_order_relaxed); }

}  // namespace snowy::raster::detail

#if SNOWY_RASTER_AVX2
#include <immintrin.h>

#include "platform/render/yuv_avx2.h"

namespace snowy::raster::detail {

// Positions go to 16.16 in 32-bit lanes, computed exactly from the 64-bit ones; integer parts
// and rounded weights equal those of weight_of.
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && vector_kernels_allowed();
  }();
  return yes;
}

namespace {

__attribute__((target("avx2"))) inline __m256i weights_of(__m256i t) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(128)), 8);
}

// Two luminance bytes as a pair for pair_blend: l0 | l1 << 16.
__attribute__((target("avx2"))) inline __m256i luma_pair(__m256i g) {
  return _mm256_or_si256(_mm256_and_si256(g, _mm256_set1_epi32(0xFF)),
                         _mm256_slli_epi32(_mm256_and_si256(g, _mm256_set1_epi32(0xFF00)), 8));
}

// (first * (256 - w) + second * w) for byte pairs in the low and high 16 bits of each lane.
__attribute__((target("avx2"))) inline __m256i pair_blend(__m256i pairs, __m256i w) {
  const __m256i weights =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), w), _mm256_slli_epi32(w, 16));
  return _mm256_madd_epi16(pairs, weights);
}

// Rows blended unrounded, then the columns rounded once, as BackgroundYuvShade::Runs.
__attribute__((target("avx2"))) inline __m256i column_blend(__m256i top, __m256i bottom,
                                                            __m256i w) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), w)),
                       _mm256_mullo_epi32(bottom, w));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

inline __attribute__((target("avx2"))) __m256i load_batch(const uint32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

// Rows of two texels blended by weights of the row below (16-bit lanes, rounded), as in
// blend_adjacent_rgba8.
__attribute__((target("avx2"))) inline __m256i column_blend16(__m256i t, __m256i b, __m256i w) {
  const __m256i sum = _mm256_add_epi16(
      _mm256_mullo_epi16(t, _mm256_sub_epi16(_mm256_set1_epi16(256), w)), _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// The left and right texels of a column blend mixed by the horizontal weights (256 - wx | wx << 16
// in every 32-bit lane), rounded: one pixel's four channels in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i row_blend16(__m256i col, __m256i w) {
  const __m256i pairs = _mm256_unpacklo_epi16(col, _mm256_srli_si256(col, 8));
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, w), _mm256_set1_epi32(128)),
                           8);
}

// The RGBA camera image's runs, four pixels at a time: both texel pairs of each footprint are
// gathered (the footprint is inside the picture, so the reads are too), and the arithmetic is
// blend_adjacent_rgba8's, lane for lane, so the bytes are the same.
__attribute__((target("avx2"))) void blend_rgba_run_avx2(const Sampler& s, uint8_t* out, int n,
                                                         int64_t tx, int64_t ty, int64_t sx,
                                                         int64_t sy) {
  const __m256i width = _mm256_set1_epi64x(s.width);
  const __m256i fraction = _mm256_set1_epi64x(kFracMask);
  const __m256i half_step = _mm256_set1_epi64x(kFracOne >> 9);
  const __m256i w256_32 = _mm256_set1_epi32(256);
  const __m256i zero = _mm256_setzero_si256();
  __m256i px = _mm256_add_epi64(_mm256_set1_epi64x(tx), _mm256_set_epi64x(3 * sx, 2 * sx, sx, 0));
  __m256i py = _mm256_add_epi64(_mm256_set1_epi64x(ty), _mm256_set_epi64x(3 * sy, 2 * sy, sy, 0));
  const __m256i step_x = _mm256_set1_epi64x(4 * sx), step_y = _mm256_set1_epi64x(4 * sy);
  int k = 0;
  for (; k + 4 <= n; k += 4, out += 16) {
    const __m256i xi = _mm256_srli_epi64(px, kFrac), yi = _mm256_srli_epi64(py, kFrac);
    const __m256i wx =
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_and_si256(px, fraction), half_step), kFrac - 8);
    const __m256i wy =
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_and_si256(py, fraction), half_step), kFrac - 8);
    const __m256i index = _mm256_add_epi64(_mm256_mul_epu32(yi, width), xi);
    // Plain loads rather than gathers, which are microcoded and slow on some processors.
    alignas(32) int64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    const uint8_t* p0 = s.data + 4 * at[0];
    const uint8_t* p1 = s.data + 4 * at[1];
    const uint8_t* p2 = s.data + 4 * at[2];
    const uint8_t* p3 = s.data + 4 * at[3];
    const size_t below = static_cast<size_t>(s.width) * 4;
    auto pair = [](const uint8_t* a, const uint8_t* b) {
      return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    };
    const __m256i top = _mm256_set_m128i(pair(p2, p3), pair(p0, p1));
    const __m256i bottom =
        _mm256_set_m128i(pair(p2 + below, p3 + below), pair(p0 + below, p1 + below));
    // Per 128-bit half, two pixels: a in the low 64 bits, b in the high ones.
    const __m256i wy_words = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wy, 0), 0);
    const __m256i wy_a = _mm256_unpacklo_epi64(wy_words, wy_words);
    const __m256i wy_b = _mm256_unpackhi_epi64(wy_words, wy_words);
    const __m256i col_a =
        column_blend16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero), wy_a);
    const __m256i col_b =
        column_blend16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero), wy_b);
    const __m256i wx_pair =
        _mm256_or_si256(_mm256_sub_epi32(w256_32, wx), _mm256_slli_epi32(wx, 16));
    const __m256i mix_a =
        row_blend16(col_a, _mm256_shuffle_epi32(wx_pair, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m256i mix_b =
        row_blend16(col_b, _mm256_shuffle_epi32(wx_pair, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m256i words = _mm256_packs_epi32(mix_a, mix_b);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // Pixels 0, 1 in the low half's first 8 bytes, 2, 3 in the high half's.
    const __m256i ordered = _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
    px = _mm256_add_epi64(px, step_x);
    py = _mm256_add_epi64(py, step_y);
  }
  // The rest one by one, as the scalar path does.
  tx += sx * k, ty += sy * k;
  for (; k < n; ++k, out += 4, tx += sx, ty += sy) {
    const uint32_t p =
        blend_adjacent_rgba8(s, static_cast<int>(tx >> kFrac), static_cast<int>(ty >> kFrac),
                             weight_of(tx), weight_of(ty));
    std::memcpy(out, &p, 4);
  }
}

namespace {

// Per 16-bit channel: (a * (256 - w) + b * w + 128) >> 8, the rounding of blend_adjacent_rgba8,
// which is a + floor(((b - a) * w + 128) / 256). The rounded high multiply by w << 7 gives that
// last term exactly, as (b - a) * (w << 7) + 2^14 shifted right by 15; w = 256 does not fit 16
// signed bits, but 32767 gives b - a for it just the same (|b - a| <= 255). `scaled` holds these
// multipliers (see mix_weights).
__attribute__((target("avx2"))) inline __m256i mix16(__m256i a, __m256i b, __m256i scaled) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), scaled));
}

// A shuffle spreading the low 16 bits of 32-bit lane k of each half over its eight 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i spread(int k) {
  const char a = static_cast<char>(4 * k), b = static_cast<char>(4 * k + 1);
  return _mm256_setr_epi8(a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a,
                          b, a, b, a, b, a, b);
}
// The same for lanes k (over the low four 16-bit lanes) and k + 1 (the high four).
__attribute__((target("avx2"))) inline __m256i spread_pair(int k) {
  const char a = static_cast<char>(4 * k), b = static_cast<char>(4 * k + 1);
  const char c = static_cast<char>(4 * k + 4), d = static_cast<char>(4 * k + 5);
  return _mm256_setr_epi8(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d, a, b, a, b, a, b, a, b, c,
                          d, c, d, c, d, c, d);
}

// A row's texel pair of pixel k (offset at[k] from row) in all four 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i broadcast_pair(const uint8_t* row, const int* at,
                                                              int k) {
  return _mm256_castpd_si256(_mm256_broadcast_sd(
      reinterpret_cast<const double*>(row + 4 * static_cast<ptrdiff_t>(at[k]))));
}
// The pairs of pixels p, q, u, v in the 64-bit lanes 0 to 3.
__attribute__((target("avx2"))) inline __m256i row_pairs(const uint8_t* row, const int* at, int p,
                                                         int q, int u, int v) {
  return _mm256_blend_epi32(
      _mm256_blend_epi32(broadcast_pair(row, at, p), broadcast_pair(row, at, q), 0x0C),
      _mm256_blend_epi32(broadcast_pair(row, at, u), broadcast_pair(row, at, v), 0xC0), 0xF0);
}

// Eight RGBA8 pixels, bilinear: texel offsets `at` of the footprints' top-left texels from `top`
// (pixel order), the multipliers of mix_weights per pixel; packed pixels in pixel order.
__attribute__((target("avx2"))) inline __m256i blend_rgba8_group(const uint8_t* top, size_t below,
                                                                 const int* at, __m256i wx,
                                                                 __m256i wy) {
  const __m256i zero = _mm256_setzero_si256();
  // Each row's texel pair is broadcast from memory and blended into place (loads and blends, no
  // shuffles): pixels 0, 1, 4, 5 in one vector, 2, 3, 6, 7 in the other, so that the halves stay
  // in pixel order below.
  const __m256i t0 = row_pairs(top, at, 0, 1, 4, 5), t1 = row_pairs(top, at, 2, 3, 6, 7);
  const __m256i b0 = row_pairs(top + below, at, 0, 1, 4, 5),
                b1 = row_pairs(top + below, at, 2, 3, 6, 7);
  // Columns of pixel pairs (0 | 4), (1 | 5), (2 | 6), (3 | 7): left texel, right texel.
  const __m256i c0 = mix16(_mm256_unpacklo_epi8(t0, zero), _mm256_unpacklo_epi8(b0, zero),
                           _mm256_shuffle_epi8(wy, spread(0)));
  const __m256i c1 = mix16(_mm256_unpackhi_epi8(t0, zero), _mm256_unpackhi_epi8(b0, zero),
                           _mm256_shuffle_epi8(wy, spread(1)));
  const __m256i c2 = mix16(_mm256_unpacklo_epi8(t1, zero), _mm256_unpacklo_epi8(b1, zero),
                           _mm256_shuffle_epi8(wy, spread(2)));
  const __m256i c3 = mix16(_mm256_unpackhi_epi8(t1, zero), _mm256_unpackhi_epi8(b1, zero),
                           _mm256_shuffle_epi8(wy, spread(3)));
  // Left against right: pixels (0 1 | 4 5) and (2 3 | 6 7).
  const __m256i p01 = mix16(_mm256_unpacklo_epi64(c0, c1), _mm256_unpackhi_epi64(c0, c1),
                            _mm256_shuffle_epi8(wx, spread_pair(0)));
  const __m256i p23 = mix16(_mm256_unpacklo_epi64(c2, c3), _mm256_unpackhi_epi64(c2, c3),
                            _mm256_shuffle_epi8(wx, spread_pair(2)));
  return _mm256_packus_epi16(p01, p23);
}

// Lanes below count.
__attribute__((target("avx2"))) inline __m256i first_lanes(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The multipliers of mix16 for the weights of weight_of: min(w << 7, 32767).
__attribute__((target("avx2"))) inline __m256i mix_weights(__m256i t) {
  const __m256i rounded =
      _mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(static_cast<int>(kFracMask))),
                       _mm256_set1_epi32(static_cast<int>(kFracOne >> 9)));
  const __m256i scaled =
      _mm256_and_si256(_mm256_srli_epi32(rounded, kFrac - 15), _mm256_set1_epi32(~0x7F));
  return _mm256_min_epi32(scaled, _mm256_set1_epi32(32767));
}

__attribute__((target("avx2"))) inline __m256i lane_weights(__m256i t) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(static_cast<int>(kFracMask))),
                       _mm256_set1_epi32(static_cast<int>(kFracOne >> 9))),
      kFrac - 8);
}

}  // namespace

// A block's pixels laid end to end in lanes: each pixel's positions on A axes (relative to a base
// texel, exact as fits_lanes), written row by row eight at a time, then shaded eight at a time
// into a staging row, whose pieces are copied to their rows. Long blocks go in several batches.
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
  __m256i ramp, eight;  // lane * step, 8 * step
  int64_t per_x, per_y;
  int32_t origin;  // the position of the block's first row, column 0, relative to its base texel

  __attribute__((target("avx2"))) LaneAxis(int64_t x, int64_t y, int32_t first)
      : ramp(_mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                _mm256_set1_epi32(static_cast<int32_t>(x)))),
        eight(_mm256_set1_epi32(static_cast<int32_t>(8 * x))),
        per_x(x),
        per_y(y),
        origin(first) {}

  // Writes the positions of the n pixels from column lo of row q, eight at a time (up to seven
  // more past the end, which later rows or the batch's end overwrite).
  __attribute__((target("avx2"))) void write(int32_t* at, int q, int lo, int n) const {
    __m256i p = _mm256_add_epi32(
        _mm256_set1_epi32(origin + static_cast<int32_t>(per_x * lo + per_y * q)), ramp);
    for (int k = 0; k < n; k += 8, p = _mm256_add_epi32(p, eight))
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + k), p);
  }
};

// Copies the staged colours of every piece to its row, eight at a time, the last ones masked
// (all masked stores: a plain copy loop would become a library call per piece).
template <int A>
__attribute__((target("avx2"))) inline void write_pieces(const Packed<A>& packed) {
  for (int p = 0; p < packed.piece_count; ++p) {
    const auto& piece = packed.pieces[p];
    const uint32_t* from = packed.colour + piece.start;
    uint8_t* out = piece.out;
    for (int k = 0; k < piece.n; k += 8)
      _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 4 * k), first_lanes(piece.n - k),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
  }
}

// Walks a block's runs into batches of Packed<A>: `positions(piece_start, row, lo, n)` writes the
// positions of a piece, `shade(packed)` shades and writes a full or final batch.
template <int A, class Positions, class Shade>
__attribute__((target("avx2"))) inline void pack_rows(const RowBlock& block, Packed<A>& packed,
                                                      Positions positions, Shade shade) {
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
__attribute__((target("avx2"))) inline void repeat_last(Packed<A>& packed) {
  for (int a = 0; a < A; ++a)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(packed.position[a] + packed.count),
                        _mm256_set1_epi32(packed.position[a][packed.count - 1]));
}

__attribute__((target("avx2"))) void blend_rgba_rows_avx2(const Sampler& s, const TexelMap& map,
                                                          const RowBlock& block) {
  int64_t ox, oy;
  map.at(0, block.first, ox, oy);
  const uint8_t* top =
      s.data + (static_cast<size_t>(oy >> kFrac) * s.width + static_cast<size_t>(ox >> kFrac)) * 4;
  const size_t below = static_cast<size_t>(s.width) * 4;
  const auto fx = static_cast<int32_t>(ox & kFracMask), fy = static_cast<int32_t>(oy & kFracMask);
  const __m256i width = _mm256_set1_epi32(s.width);
  Packed<2> packed;
  const LaneAxis x(map.x_per_x, map.x_per_y, fx), y(map.y_per_x, map.y_per_y, fy);
  auto positions = [&](int start, int q, int lo, int n) __attribute__((target("avx2"))) {
    x.write(packed.position[0] + start, q, lo, n);
    y.write(packed.position[1] + start, q, lo, n);
  };
  // Inlined, as the one in yuv_rows_avx2.
  auto shade = [&](Packed<2> & p) __attribute__((target("avx2"), always_inline)) {
    repeat_last(p);
    // Texel offsets and multipliers first, in place of the positions, for the whole batch: the
    // blend then reads each offset from memory long stored, into a scalar register, without
    // taking the vector unit's ports to extract it or waiting on a store to forward.
    int32_t* offsets = reinterpret_cast<int32_t*>(p.colour);
    for (int g = 0; g < p.count; g += 8) {
      __m256i* px = reinterpret_cast<__m256i*>(p.position[0] + g);
      __m256i* py = reinterpret_cast<__m256i*>(p.position[1] + g);
      const __m256i x = _mm256_load_si256(px), y = _mm256_load_si256(py);
      _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + g),
                         _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, kFrac), width),
                                          _mm256_srai_epi32(x, kFrac)));
      _mm256_store_si256(px, mix_weights(x));
      _mm256_store_si256(py, mix_weights(y));
    }
    for (int g = 0; g < p.count; g += 8) {
      const __m256i wx = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.position[0] + g));
      const __m256i wy = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.position[1] + g));
      // The offsets of group g are read before its colours take their place.
      _mm256_store_si256(reinterpret_cast<__m256i*>(p.colour + g),
                         blend_rgba8_group(top, below, offsets + g, wx, wy));
    }
    write_pieces(p);
    p.count = p.piece_count = 0;
  };
  pack_rows(block, packed, positions, shade);
}

// Eight pixels from their footprints (as YuvBatch lays them out): packed RGBA8 in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i yuv_pixels(__m256i luma, __m256i c0, __m256i c1,
                                                          __m256i lw, __m256i cw) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i l0 = luma_pair(_mm256_and_si256(luma, low));
  const __m256i l1 = luma_pair(_mm256_srli_epi32(luma, 16));
  const __m256i wlx = _mm256_and_si256(lw, low), wly = _mm256_srli_epi32(lw, 16);
  const __m256i wcx = _mm256_and_si256(cw, low), wcy = _mm256_srli_epi32(cw, 16);
  const __m256i y = column_blend(pair_blend(l0, wlx), pair_blend(l1, wlx), wly);
  const __m256i cb = column_blend(pair_blend(_mm256_and_si256(c0, bytes), wcx),
                                  pair_blend(_mm256_and_si256(c1, bytes), wcx), wcy);
  const __m256i cr =
      column_blend(pair_blend(_mm256_and_si256(_mm256_srli_epi32(c0, 8), bytes), wcx),
                   pair_blend(_mm256_and_si256(_mm256_srli_epi32(c1, 8), bytes), wcx), wcy);
  return yuv_to_rgba8(y, cb, cr);
}

namespace {

// Eight 32-bit lanes read from row + at[k] for lane k, each half by a load and three inserts.
__attribute__((target("avx2"))) inline __m256i lanes_at(const uint8_t* row, const int* at) {
  auto word = [&](int k) {
    int v;
    std::memcpy(&v, row + static_cast<ptrdiff_t>(at[k]), 4);
    return v;
  };
  auto half = [&](int k) __attribute__((target("avx2"))) {
    __m128i h = _mm_cvtsi32_si128(word(k));
    h = _mm_insert_epi32(h, word(k + 1), 1);
    h = _mm_insert_epi32(h, word(k + 2), 2);
    return _mm_insert_epi32(h, word(k + 3), 3);
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(half(0)), half(4), 1);
}

}  // namespace

// As blend_rgba_rows_avx2, on four axes: luminance x, y, chrominance x, y.
__attribute__((target("avx2"))) void yuv_rows_avx2(const Sampler& luma, const Sampler& chroma,
                                                   const TexelMap& luma_map,
                                                   const TexelMap& chroma_map,
                                                   const RowBlock& block) {
  int64_t lx, ly, cx, cy;
  luma_map.at(0, block.first, lx, ly);
  chroma_map.at(0, block.first, cx, cy);
  const size_t luma_row = static_cast<size_t>(luma.width);
  const size_t chroma_row = static_cast<size_t>(chroma.width) * 2;
  const uint8_t* luma_top =
      luma.data + static_cast<size_t>(ly >> kFrac) * luma_row + static_cast<size_t>(lx >> kFrac);
  const uint8_t* chroma_top = chroma.data + static_cast<size_t>(cy >> kFrac) * chroma_row +
                              2 * static_cast<size_t>(cx >> kFrac);
  const int32_t origin[4] = {
      static_cast<int32_t>(lx & kFracMask), static_cast<int32_t>(ly & kFracMask),
      static_cast<int32_t>(cx & kFracMask), static_cast<int32_t>(cy & kFracMask)};
  const LaneAxis axes[4] = {{luma_map.x_per_x, luma_map.x_per_y, origin[0]},
                            {luma_map.y_per_x, luma_map.y_per_y, origin[1]},
                            {chroma_map.x_per_x, chroma_map.x_per_y, origin[2]},
                            {chroma_map.y_per_x, chroma_map.y_per_y, origin[3]}};
  const __m256i luma_width = _mm256_set1_epi32(luma.width);
  const __m256i chroma_width = _mm256_set1_epi32(static_cast<int>(chroma_row));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  Packed<4> packed;
  auto positions = [&](int start, int q, int lo, int n) __attribute__((target("avx2"))) {
    for (int a = 0; a < 4; ++a) axes[a].write(packed.position[a] + start, q, lo, n);
  };
  // Inlined, so that what it captures stays in registers (the compiler's growth limits for this
  // file would otherwise leave it a call reading them through the closure).
  auto shade = [&](Packed<4> & p) __attribute__((target("avx2"), always_inline)) {
    repeat_last(p);
    for (int g = 0; g < p.count; g += 8) {
      auto axis = [&](int a) __attribute__((target("avx2"))) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p.position[a] + g));
      };
      const __m256i plx = axis(0), ply = axis(1), pcx = axis(2), pcy = axis(3);
      alignas(32) int luma_at[8], chroma_at[8];
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(luma_at),
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(ply, kFrac), luma_width),
                           _mm256_srai_epi32(plx, kFrac)));
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(chroma_at),
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(pcy, kFrac), chroma_width),
                           _mm256_slli_epi32(_mm256_srai_epi32(pcx, kFrac), 1)));
      // Each luminance pair is the low half of four bytes read from its row.
      const __m256i l =
          _mm256_or_si256(_mm256_and_si256(lanes_at(luma_top, luma_at), low),
                          _mm256_slli_epi32(lanes_at(luma_top + luma_row, luma_at), 16));
      const __m256i c0 = lanes_at(chroma_top, chroma_at);
      const __m256i c1 = lanes_at(chroma_top + chroma_row, chroma_at);
      const __m256i lw =
          _mm256_or_si256(lane_weights(plx), _mm256_slli_epi32(lane_weights(ply), 16));
      const __m256i cw =
          _mm256_or_si256(lane_weights(pcx), _mm256_slli_epi32(lane_weights(pcy), 16));
      _mm256_store_si256(reinterpret_cast<__m256i*>(p.colour + g), yuv_pixels(l, c0, c1, lw, cw));
    }
    write_pieces(p);
    p.count = p.piece_count = 0;
  };
  pack_rows(block, packed, positions, shade);
}

__attribute__((target("avx2"))) void shade_yuv_batch_avx2(YuvBatch& batch) {
  const __m256i rgba = yuv_pixels(load_batch(batch.luma), load_batch(batch.chroma_top),
                                  load_batch(batch.chroma_bottom), load_batch(batch.luma_weights),
                                  load_batch(batch.chroma_weights));
  alignas(32) uint32_t pixels[YuvBatch::kSize];
  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), rgba);
  for (int k = 0; k < batch.count; ++k) std::memcpy(batch.out[k], &pixels[k], 4);
  batch.count = 0;
}

// The weights of weight_of for eight positions in two vectors of four 64-bit lanes (pixels 0-3,
// 4-7), and their integer parts, each as eight 32-bit lanes in pixel order.
__attribute__((target("avx2"))) inline __m256i low_dwords(__m256i a, __m256i b) {
  const __m256 mixed =
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(mixed), _MM_SHUFFLE(3, 1, 2, 0));
}
__attribute__((target("avx2"))) inline __m256i weights4(__m256i t) {
  const __m256i fraction = _mm256_set1_epi64x(kFracMask), half = _mm256_set1_epi64x(kFracOne >> 9);
  return _mm256_srli_epi64(_mm256_add_epi64(_mm256_and_si256(t, fraction), half), kFrac - 8);
}
__attribute__((target("avx2"))) inline __m256i weights8(__m256i a, __m256i b) {
  return low_dwords(weights4(a), weights4(b));
}
__attribute__((target("avx2"))) inline __m256i integers8(__m256i a, __m256i b) {
  return low_dwords(_mm256_srli_epi64(a, kFrac), _mm256_srli_epi64(b, kFrac));
}

// A position for lanes 0-3 and 4-7 of a group of eight pixels stepping by `step`.
struct Lanes8 {
  __m256i first, second;
};
__attribute__((target("avx2"))) inline Lanes8 lanes8(int64_t t, int64_t step) {
  const __m256i base =
      _mm256_add_epi64(_mm256_set1_epi64x(t), _mm256_set_epi64x(3 * step, 2 * step, step, 0));
  return {base, _mm256_add_epi64(base, _mm256_set1_epi64x(4 * step))};
}

int yuv_run_avx2(const Sampler& luma, const Sampler& chroma, uint8_t* out, int n, int64_t lx,
                 int64_t ly, int64_t cx, int64_t cy, int64_t lsx, int64_t lsy, int64_t csx,
                 int64_t csy) __attribute__((target("avx2")));

__attribute__((target("avx2"))) inline void advance(Lanes8& l, __m256i step) {
  l.first = _mm256_add_epi64(l.first, step), l.second = _mm256_add_epi64(l.second, step);
}

// Byte offsets of the footprints' first texels: row * stride + column << shift, in 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i offsets(__m256i x, __m256i y, __m256i stride,
                                                       int shift) {
  return _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(y, kFrac), stride),
                          _mm256_slli_epi64(_mm256_srli_epi64(x, kFrac), shift));
}

int yuv_run_avx2(const Sampler& luma, const Sampler& chroma, uint8_t* out, int n, int64_t lx,
                 int64_t ly, int64_t cx, int64_t cy, int64_t lsx, int64_t lsy, int64_t csx,
                 int64_t csy) {
  const size_t luma_stride = static_cast<size_t>(luma.width);
  const size_t chroma_stride = static_cast<size_t>(chroma.width) * 2;
  const __m256i luma_width = _mm256_set1_epi64x(luma.width);
  const __m256i chroma_row = _mm256_set1_epi64x(static_cast<int64_t>(chroma_stride));
  Lanes8 plx = lanes8(lx, lsx), ply = lanes8(ly, lsy), pcx = lanes8(cx, csx), pcy = lanes8(cy, csy);
  const __m256i slx = _mm256_set1_epi64x(8 * lsx), sly = _mm256_set1_epi64x(8 * lsy);
  const __m256i scx = _mm256_set1_epi64x(8 * csx), scy = _mm256_set1_epi64x(8 * csy);
  int k = 0;
  for (; k + 8 <= n; k += 8, out += 32) {
    const __m256i lw = _mm256_or_si256(weights8(plx.first, plx.second),
                                       _mm256_slli_epi32(weights8(ply.first, ply.second), 16));
    const __m256i cw = _mm256_or_si256(weights8(pcx.first, pcx.second),
                                       _mm256_slli_epi32(weights8(pcy.first, pcy.second), 16));
    alignas(32) int64_t lo[8], co[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo),
                       offsets(plx.first, ply.first, luma_width, 0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo + 4),
                       offsets(plx.second, ply.second, luma_width, 0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(co),
                       offsets(pcx.first, pcy.first, chroma_row, 1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(co + 4),
                       offsets(pcx.second, pcy.second, chroma_row, 1));
    // Plain loads of the footprints (see YuvBatch), put into lanes directly.
    auto luma_of = [&](int i) {
      const uint8_t* p = luma.data + lo[i];
      uint16_t top, bottom;
      std::memcpy(&top, p, 2);
      std::memcpy(&bottom, p + luma_stride, 2);
      return static_cast<int>(top | uint32_t{bottom} << 16);
    };
    auto chroma_of = [&](int i, size_t below) {
      int v;
      std::memcpy(&v, chroma.data + co[i] + below, 4);
      return v;
    };
    const __m256i l = _mm256_setr_epi32(luma_of(0), luma_of(1), luma_of(2), luma_of(3), luma_of(4),
                                        luma_of(5), luma_of(6), luma_of(7));
    const __m256i c0 =
        _mm256_setr_epi32(chroma_of(0, 0), chroma_of(1, 0), chroma_of(2, 0), chroma_of(3, 0),
                          chroma_of(4, 0), chroma_of(5, 0), chroma_of(6, 0), chroma_of(7, 0));
    const size_t b = chroma_stride;
    const __m256i c1 =
        _mm256_setr_epi32(chroma_of(0, b), chroma_of(1, b), chroma_of(2, b), chroma_of(3, b),
                          chroma_of(4, b), chroma_of(5, b), chroma_of(6, b), chroma_of(7, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), yuv_pixels(l, c0, c1, lw, cw));
    advance(plx, slx), advance(ply, sly), advance(pcx, scx), advance(pcy, scy);
  }
  return k;
}

}  // namespace snowy::raster::detail
#endif
