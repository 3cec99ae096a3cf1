#include "platform/render/png_filters.h"

#include "platform/core/vector_kernels.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snowy::png_filter {
namespace {

// --- One byte at a time ------------------------------------------------------------------------
// x is the byte itself, a the byte one pixel to the left, b the one above, c the one above a
// (a and c are 0 for the first pixel of a row).

int paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

uint8_t residual(Type type, int x, int a, int b, int c) {
  int predictor = 0;
  switch (type) {
    case none:
      predictor = 0;
      break;
    case sub:
      predictor = a;
      break;
    case up:
      predictor = b;
      break;
    case average:
      predictor = (a + b) >> 1;
      break;
    case paeth:
      predictor = paeth_predictor(a, b, c);
      break;
  }
  return static_cast<uint8_t>(x - predictor);
}

struct Neighbours {
  int a, b, c;
};
Neighbours neighbours(const uint8_t* row, const uint8_t* prior, size_t i, size_t bpp) {
  return i >= bpp ? Neighbours{row[i - bpp], prior[i], prior[i - bpp]} : Neighbours{0, prior[i], 0};
}

uint64_t magnitude(uint8_t filtered) {
  return static_cast<uint64_t>(std::abs(static_cast<int8_t>(filtered)));
}

// Filters bytes [from, to) of the row.
void apply_bytes(size_t from, size_t to, Type type, const uint8_t* row, const uint8_t* prior,
                 size_t bpp, uint8_t* out) {
  for (size_t i = from; i < to; ++i) {
    const Neighbours p = neighbours(row, prior, i, bpp);
    out[i] = residual(type, row[i], p.a, p.b, p.c);
  }
}

// Adds the costs of bytes [from, to) of the row under every type.
void add_costs(size_t from, size_t to, const uint8_t* row, const uint8_t* prior, size_t bpp,
               uint64_t out[kTypes]) {
  for (size_t i = from; i < to; ++i) {
    const Neighbours p = neighbours(row, prior, i, bpp);
    for (int t = 0; t < kTypes; ++t)
      out[t] += magnitude(residual(static_cast<Type>(t), row[i], p.a, p.b, p.c));
  }
}

#if defined(__SSE2__)
// --- Sixteen bytes at a time -------------------------------------------------------------------

__m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i abs_diff(__m128i u, __m128i v) {
  return _mm_or_si128(_mm_subs_epu8(u, v), _mm_subs_epu8(v, u));
}
__m128i at_most(__m128i u, __m128i v) {  // u <= v, unsigned
  return _mm_cmpeq_epi8(_mm_subs_epu8(u, v), _mm_setzero_si128());
}
__m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

template <Type T>
__m128i predict(__m128i a, __m128i b, __m128i c) {
  if constexpr (T == none) return _mm_setzero_si128();
  if constexpr (T == sub) return a;
  if constexpr (T == up) return b;
  if constexpr (T == average)
    // The rounded-down mean: the rounded-up one (pavgb) less the lost half.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
  if constexpr (T == paeth) {
    // The distances in unsigned bytes. pc = |(a - c) + (b - c)| is pa + pb when a and b lie on
    // the same side of c and |pa - pb| otherwise. The sum saturates at 255, which changes no
    // comparison below: it only saturates when the true pc exceeds 255, and pa and pb are never
    // more than that, so "pa <= pc" and "pb <= pc" hold either way.
    const __m128i pa = abs_diff(b, c), pb = abs_diff(a, c);
    const __m128i same_side = _mm_cmpeq_epi8(at_most(c, a), at_most(c, b));
    const __m128i pc = select(same_side, _mm_adds_epu8(pa, pb), abs_diff(pa, pb));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i take_a = _mm_and_si128(at_most(pa, pb), at_most(pa, pc));
    return select(take_a, a, select(at_most(pb, pc), b, c));
  }
}

// Filters bytes [bpp, ...) sixteen at a time; returns where the bytes left for the scalar tail
// begin.
template <Type T>
size_t vector_apply(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
  size_t i = bpp;
  for (; i + 16 <= n; i += 16) {
    const __m128i p = predict<T>(load(row + i - bpp), load(prior + i), load(prior + i - bpp));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(load(row + i), p));
  }
  return i;
}

uint64_t horizontal_sum(__m128i v) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(v)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
#endif

}  // namespace

void apply_scalar(Type type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
                  uint8_t* out) {
  apply_bytes(0, n, type, row, prior, bpp, out);
}

void apply(Type type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
           uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= bpp && vector_kernels_allowed()) {
    apply_bytes(0, bpp, type, row, prior, bpp, out);
    switch (type) {
      case none:
        i = vector_apply<none>(row, prior, n, bpp, out);
        break;
      case sub:
        i = vector_apply<sub>(row, prior, n, bpp, out);
        break;
      case up:
        i = vector_apply<up>(row, prior, n, bpp, out);
        break;
      case average:
        i = vector_apply<average>(row, prior, n, bpp, out);
        break;
      case paeth:
        i = vector_apply<paeth>(row, prior, n, bpp, out);
        break;
    }
  }
#endif
  apply_bytes(i, n, type, row, prior, bpp, out);
}

void costs_scalar(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
                  uint64_t out[kTypes]) {
  for (int t = 0; t < kTypes; ++t) out[t] = 0;
  add_costs(0, n, row, prior, bpp, out);
}

void costs(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint64_t out[kTypes]) {
  for (int t = 0; t < kTypes; ++t) out[t] = 0;
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= bpp && vector_kernels_allowed()) {
    // Each type's residuals are formed in registers, never stored, and summed as magnitudes:
    // |x| of a signed byte is the smaller of x and -x read unsigned, and psadbw adds them up.
    add_costs(0, bpp, row, prior, bpp, out);
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[kTypes] = {zero, zero, zero, zero, zero};
    auto add = [&](int t, __m128i x) {
      acc[t] = _mm_add_epi64(acc[t], _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
    };
    for (i = bpp; i + 16 <= n; i += 16) {
      const __m128i a = load(row + i - bpp), b = load(prior + i), c = load(prior + i - bpp);
      const __m128i x = load(row + i);
      add(none, x);
      add(sub, _mm_sub_epi8(x, a));
      add(up, _mm_sub_epi8(x, b));
      add(average, _mm_sub_epi8(x, predict<average>(a, b, c)));
      add(paeth, _mm_sub_epi8(x, predict<paeth>(a, b, c)));
    }
    for (int t = 0; t < kTypes; ++t) out[t] += horizontal_sum(acc[t]);
  }
#endif
  add_costs(i, n, row, prior, bpp, out);
}

Type cheapest(const uint64_t costs[kTypes]) {
  int best = none;
  for (int t = sub; t < kTypes; ++t)
    if (costs[t] < costs[best]) best = t;
  return static_cast<Type>(best);
}

}  // namespace snowy::png_filter
