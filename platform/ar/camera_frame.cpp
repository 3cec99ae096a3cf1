#include "platform/ar/camera_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "platform/ar/instruction_set.h"
#if SNOWY_AR_AVX2
#include <immintrin.h>
#endif

namespace snowy::ar {
namespace {

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

uint64_t new_frame_version() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

CameraIntrinsics pinhole_intrinsics(int width, int height, float long_side_fov) {
  CameraIntrinsics k;
  k.width = width;
  k.height = height;
  const float half = 0.5f * static_cast<float>(std::max(width, height));
  k.focal_length = half / std::tan(long_side_fov * std::numbers::pi_v<float> / 360.0f);
  k.principal_point = {0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height)};
  return k;
}

// Fixed point (16 fractional bits) versions of the BT.601 full-range coefficients; rounding
// adds half a unit before the shift. A frame is converted on every change, so this stays cheap:
// two rows at a time (the luminance of both and the chrominance of their blocks, while the rows
// are in the cache), with an AVX2 twin that does the same integer arithmetic sixteen pixels at a
// time.
namespace {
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

// The pixels from column 2 * block on.
void convert_row_pair(const RowPair& rows, int block) {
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

#if SNOWY_AR_AVX2
#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i splat(int v) { return _mm256_set1_epi32(v); }
AVX2 inline __m256i pair16(int low, int high) { return splat((high << 16) | (low & 0xFFFF)); }

// The channels of eight packed pixels in 16-bit halves of their lanes: r | b << 16, g | a << 16.
struct Channels {
  __m256i rb, ga;
};
AVX2 inline Channels channels_of(__m256i pixels) {
  const __m256i bytes = splat(0x00FF00FF);
  return {_mm256_and_si256(pixels, bytes), _mm256_and_si256(_mm256_srli_epi32(pixels, 8), bytes)};
}

// luma_of for eight pixels, in 32-bit lanes. 38470 does not fit a signed 16-bit multiplier, so
// the green term is 32768 g (a shift) plus 5702 g.
AVX2 inline __m256i luma8(const Channels& c) {
  const __m256i g = _mm256_and_si256(c.ga, splat(0xFFFF));
  __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(c.rb, pair16(19595, 7471)),
                                 _mm256_madd_epi16(c.ga, pair16(5702, 0)));
  sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_slli_epi32(g, 15), splat(kHalf)));
  return _mm256_srli_epi32(sum, 16);  // at most 255: the coefficients add up to 65536
}

// 32 luminance bytes from four groups of eight in 32-bit lanes.
AVX2 inline __m256i pack_bytes(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
  // The packs work within 128-bit halves: dwords 0 .. 3 hold the first four bytes of a .. d,
  // dwords 4 .. 7 their last four.
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Cb and Cr of four 2 x 2 blocks from their eight pixels on each row, as Cb, Cr dword pairs.
AVX2 inline __m256i chroma4(const Channels& top, const Channels& bottom) {
  // Columns, then pairs of columns: the even lanes hold the block sums (at most 1020 a channel,
  // so the 16-bit halves never carry into each other).
  __m256i rb = _mm256_add_epi32(top.rb, bottom.rb), ga = _mm256_add_epi32(top.ga, bottom.ga);
  rb = _mm256_add_epi32(rb, _mm256_srli_epi64(rb, 32));
  ga = _mm256_add_epi32(ga, _mm256_srli_epi64(ga, 32));
  const __m256i low = splat(0xFFFF);
  const __m256i r = _mm256_and_si256(rb, low), b = _mm256_srli_epi32(rb, 16);
  const __m256i bias = splat((128 << 18) + (kHalf << 2));
  // 32768 does not fit a signed 16-bit multiplier either: the b term of Cb and r of Cr shift.
  const __m256i cb = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rb, pair16(-11058, 0)),
                                                       _mm256_madd_epi16(ga, pair16(-21710, 0))),
                                      _mm256_add_epi32(_mm256_slli_epi32(b, 15), bias));
  const __m256i cr = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rb, pair16(0, -5329)),
                                                       _mm256_madd_epi16(ga, pair16(-27439, 0))),
                                      _mm256_add_epi32(_mm256_slli_epi32(r, 15), bias));
  // Cb in the even lanes, Cr moved up into the odd ones.
  return _mm256_blend_epi32(_mm256_srai_epi32(cb, 18),
                            _mm256_slli_epi64(_mm256_srai_epi32(cr, 18), 32), 0xAA);
}

AVX2 void convert_row_pair_avx2(const RowPair& rows) {
  int block = 0;
  for (; 2 * block + 32 <= rows.width; block += 16) {
    const int x = 2 * block;
    Channels c[2][4];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 4; ++j)
        c[i][j] = channels_of(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.rgba[i] + 4 * (x + 8 * j))));
    for (int i = 0; i < 2; ++i)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(rows.luma[i] + x),
          pack_bytes(luma8(c[i][0]), luma8(c[i][1]), luma8(c[i][2]), luma8(c[i][3])));
    // Sixteen blocks: their 32 values saturate to bytes as clamp_byte does.
    const __m256i values = pack_bytes(chroma4(c[0][0], c[1][0]), chroma4(c[0][1], c[1][1]),
                                      chroma4(c[0][2], c[1][2]), chroma4(c[0][3], c[1][3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.chroma + 2 * block), values);
  }
  convert_row_pair(rows, block);
}
#endif

}  // namespace

void rgba_to_yuv(const Image& rgba, std::vector<uint8_t>& luma, std::vector<uint8_t>& chroma,
                 InstructionSet instructions) {
  const int w = rgba.width, h = rgba.height;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  luma.resize(static_cast<size_t>(w) * h);
  chroma.resize(static_cast<size_t>(cw) * ch * 2);
#if SNOWY_AR_AVX2
  const bool avx2 = instructions == InstructionSet::best && has_avx2();
#else
  (void)instructions;
#endif
  for (int by = 0; by < ch; ++by) {
    const int y0 = 2 * by, y1 = y0 + 1 < h ? y0 + 1 : y0;
    const RowPair rows{
        {rgba.row(y0), rgba.row(y1)},
        {luma.data() + static_cast<size_t>(y0) * w, luma.data() + static_cast<size_t>(y1) * w},
        chroma.data() + static_cast<size_t>(by) * cw * 2,
        w};
#if SNOWY_AR_AVX2
    if (avx2) {
      convert_row_pair_avx2(rows);
      continue;
    }
#endif
    convert_row_pair(rows, 0);
  }
}

Image yuv_to_rgba(int width, int height, const std::vector<uint8_t>& luma,
                  const std::vector<uint8_t>& chroma) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  if (width <= 0 || height <= 0 || luma.size() != static_cast<size_t>(width) * height ||
      chroma.size() != static_cast<size_t>(cw) * ch * 2)
    return Image();
  Image out(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = out.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      const float l = luma[static_cast<size_t>(y) * width + x];
      const uint8_t* c = chroma.data() + (static_cast<size_t>(y / 2) * cw + x / 2) * 2;
      const float cb = c[0] - 128.0f, cr = c[1] - 128.0f;
      p[0] = to_byte(l + 1.402f * cr);
      p[1] = to_byte(l - 0.344136f * cb - 0.714136f * cr);
      p[2] = to_byte(l + 1.772f * cb);
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace snowy::ar
