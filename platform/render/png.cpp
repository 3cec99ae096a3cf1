#include "platform/render/png.h"

#include <libdeflate.h>
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snowy {
namespace {

// Where the header chunk's width and height lie: after the signature, the chunk's length and
// its type, which must come first in every PNG.
constexpr size_t kHeaderTypeOffset = 12;
constexpr size_t kHeaderSizeOffset = 16;

uint32_t big_endian_u32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The bound, read from the header's own bytes before libpng sees them: "" when the picture is
// within it (or the header is malformed, which libpng then reports).
std::string size_problem(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSizeOffset + 8 ||
      std::memcmp(bytes.data() + kHeaderTypeOffset, "IHDR", 4) != 0)
    return {};
  uint32_t width = big_endian_u32(bytes.data() + kHeaderSizeOffset);
  uint32_t height = big_endian_u32(bytes.data() + kHeaderSizeOffset + 4);
  if (within_picture_bound(width, height)) return {};
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, larger than the " + std::to_string(kMaxPictureSide) + " x " +
         std::to_string(kMaxPictureSide) + " allowed";
}

// Shared by the libpng callbacks of one decode. libpng reports errors through
// error_fn, which must not return: it records the message and jumps back to the setjmp point.
struct PngContext {
  const uint8_t* input = nullptr;
  size_t input_size = 0;
  size_t input_pos = 0;
  char message[160] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::strncpy(ctx->message, message ? message : "unknown PNG error", sizeof ctx->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings are not errors; nothing to report

void on_read(png_structp png, png_bytep data, png_size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > ctx->input_size - ctx->input_pos) png_error(png, "truncated PNG data");
  std::memcpy(data, ctx->input + ctx->input_pos, length);
  ctx->input_pos += length;
}

// The setjmp frame below creates no C++ objects with destructors: a longjmp out of libpng skips
// destructors, so everything that owns memory lives in the caller's frame.
bool read_rows(png_structp png, png_infop info, Image& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);  // as size_problem() checked
  png_set_chunk_malloc_max(png, 8u << 20);  // ancillary chunks (text, profiles) up to 8 MiB
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);

  // Everything becomes 8-bit RGBA: palettes expand, grey becomes RGB, 16-bit is reduced, a
  // tRNS chunk becomes alpha, and pictures without alpha get an opaque one.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    png_error(png, "unexpected PNG row layout");

  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.row(static_cast<int>(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

// --- Encoding ---------------------------------------------------------------------------------

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  uint8_t length[4];
  put_be32(length, static_cast<uint32_t>(size));
  out.insert(out.end(), length, length + 4);
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uint8_t crc[4];
  put_be32(crc, libdeflate_crc32(0, out.data() + type_at, size + 4));
  out.insert(out.end(), crc, crc + 4);
}

// The five filters of the format for RGBA8 (4 bytes per pixel), written branch-free so that the
// compiler runs them many bytes at a time. `prior` is the row above (zeros for the first row).
template <size_t B>
void filter_sub(const uint8_t* row, size_t n, uint8_t* out) {
  for (size_t i = 0; i < B && i < n; ++i) out[i] = row[i];
  for (size_t i = B; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - B]);
}
void filter_up(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i]);
}
template <size_t B>
void filter_average(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
  for (size_t i = 0; i < B && i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
  size_t i = B;
#if defined(__SSE2__)
  // The rounded-down mean of two bytes: the rounded-up one (pavgb) less the lost half.
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - B));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    const __m128i mean =
        _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, mean));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - ((row[i - B] + prior[i]) >> 1));
}
template <size_t B>
void filter_paeth(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
  for (size_t i = 0; i < B && i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i]);
  size_t i = B;
#if defined(__SSE2__)
  // Eight bytes at a time in 16-bit lanes: the same predictor, chosen by masks.
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  auto magnitude = [](__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i a = widen(row + i - B), b = widen(prior + i), c = widen(prior + i - B);
    const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
    const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i take_a = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
    const __m128i predictor =
        _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b_or_c));
    const __m128i x = _mm_sub_epi16(widen(row + i), predictor);
    const __m128i bytes = _mm_packus_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
  }
#endif
  for (; i < n; ++i) {
    const int a = row[i - B], b = prior[i], c = prior[i - B];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<uint8_t>(row[i] - predictor);
  }
}
// The usual choice among the filters: the smallest sum of the bytes read as signed values.
uint64_t cost_of(const uint8_t* filtered, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // |x| of a signed byte is the smaller of x and -x read unsigned; psadbw adds them up.
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
    const __m128i magnitude = _mm_min_epu8(x, _mm_sub_epi8(_mm_setzero_si128(), x));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
  }
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
  for (; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(filtered[i])));
  return sum;
}

// The picture being encoded: RGBA rows, top to bottom, without padding.
struct Pixels {
  const uint8_t* data;
  int width, height;
  const uint8_t* row(int y) const { return data + static_cast<size_t>(y) * width * 4; }
};

// True when every pixel is opaque: the picture is then written without its alpha channel.
bool opaque(const Pixels& image) {
  const uint8_t* p = image.data;
  const size_t n = static_cast<size_t>(image.width) * image.height;
  uint8_t all = 0xFF;
  for (size_t i = 0; i < n; ++i) all &= p[4 * i + 3];
  return all == 0xFF;
}

// The rows (RGB when B is 3, RGBA when 4) with their filter bytes, each row filtered the way that
// costs least.
template <size_t B>
std::vector<uint8_t> filter_rows(const Pixels& image) {
  const size_t n = static_cast<size_t>(image.width) * B;
  std::vector<uint8_t> out((n + 1) * static_cast<size_t>(image.height));
  std::vector<uint8_t> rows(2 * n, 0), trial(n * 5);
  uint8_t* row = rows.data();
  uint8_t* prior = rows.data() + n;  // zeros above the first row
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* source = image.row(y);
    if constexpr (B == 4) {
      std::memcpy(row, source, n);
    } else {
      // Two pixels per 64-bit move; the last one byte by byte (the row has no slack after it).
      int x = 0;
      if constexpr (std::endian::native == std::endian::little)
        for (; x + 2 < image.width; x += 2) {
          uint64_t two;
          std::memcpy(&two, source + 4 * x, 8);
          const uint64_t packed = (two & 0xFFFFFF) | ((two >> 8) & 0xFFFFFF000000ull);
          std::memcpy(row + 3 * x, &packed, 8);  // bytes 6 and 7 are overwritten next
        }
      for (; x < image.width; ++x)
        row[3 * x] = source[4 * x], row[3 * x + 1] = source[4 * x + 1],
                row[3 * x + 2] = source[4 * x + 2];
    }
    uint8_t* candidates[5] = {row, trial.data() + n, trial.data() + 2 * n, trial.data() + 3 * n,
                              trial.data() + 4 * n};
    filter_sub<B>(row, n, candidates[1]);
    filter_up(row, prior, n, candidates[2]);
    filter_average<B>(row, prior, n, candidates[3]);
    filter_paeth<B>(row, prior, n, candidates[4]);
    int best = 0;
    uint64_t best_cost = cost_of(candidates[0], n);
    for (int f = 1; f < 5; ++f) {
      const uint64_t c = cost_of(candidates[f], n);
      if (c < best_cost) best = f, best_cost = c;
    }
    uint8_t* dest = out.data() + static_cast<size_t>(y) * (n + 1);
    dest[0] = static_cast<uint8_t>(best);
    std::memcpy(dest + 1, candidates[best], n);
    std::swap(row, prior);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  return encode_png(image.pixels, image.width, image.height);
}

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgba, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
    return out;
  const Pixels image{rgba.data(), width, height};
  const bool rgb = opaque(image);
  const std::vector<uint8_t> filtered = rgb ? filter_rows<3>(image) : filter_rows<4>(image);
  // libdeflate's level 2: on a filtered camera capture about the size of zlib's default level
  // at a tenth of its time, which keeps a capture within a frame's budget. A compressor per call
  // keeps this free of shared state.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(2);
  if (!compressor) return out;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
  std::vector<uint8_t> idat(bound);
  const size_t packed =
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), idat.data(), bound);
  libdeflate_free_compressor(compressor);
  if (packed == 0) return out;

  out.reserve(packed + 64);
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  uint8_t header[13];
  put_be32(header, static_cast<uint32_t>(image.width));
  put_be32(header + 4, static_cast<uint32_t>(image.height));
  header[8] = 8;            // bits per channel
  header[9] = rgb ? 2 : 6;  // RGB or RGBA
  header[10] = 0;           // deflate
  header[11] = 0;           // adaptive filtering
  header[12] = 0;           // not interlaced
  put_chunk(out, "IHDR", header, sizeof header);
  put_chunk(out, "IDAT", idat.data(), packed);
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

DecodedPng decode_png(std::span<const uint8_t> bytes) {
  DecodedPng result;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    result.error = bytes.empty() ? "no PNG data" : "not a PNG (bad signature)";
    return result;
  }
  if (std::string problem = size_problem(bytes); !problem.empty()) {
    result.error = std::move(problem);
    return result;
  }
  PngContext ctx;
  ctx.input = bytes.data();
  ctx.input_size = bytes.size();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (!png) {
    result.error = "PNG decoder unavailable";
    return result;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.error = "PNG decoder unavailable";
    return result;
  }
  png_set_read_fn(png, &ctx, on_read);

  std::vector<png_bytep> rows;
  bool ok = read_rows(png, info, result.image, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    result.image = Image();
    result.error = ctx.message[0] ? ctx.message : "invalid PNG";
  }
  return result;
}

}  // namespace snowy
