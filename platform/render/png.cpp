#include "platform/render/png.h"

#include <libdeflate.h>
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/render/png_filters.h"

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
  // Whole pixels ANDed together (a loop the compiler runs many pixels at a time); the alpha
  // byte of the result is 0xFF only when every pixel's is.
  uint32_t all = ~0u;
  for (size_t i = 0; i < n; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, p + 4 * i, 4);
    all &= pixel;
  }
  uint8_t channels[4];
  std::memcpy(channels, &all, 4);
  return channels[3] == 0xFF;
}

// libdeflate's level 2: on a filtered camera capture about the size of zlib's default level at a
// tenth of its time, which keeps a capture within a frame's budget. Level 1 is a quarter faster
// but its files are 5 % larger; no choice of row filters wins that back.
constexpr int kLevel = 2;

// Scratch memory of the encoder, kept per thread from one picture to the next: a capture
// touches about 2 MB of working memory, and every fresh page costs a fault in the kernel that
// would otherwise be paid again on each picture (a quarter of a capture's encoding time).
struct Scratch {
  struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
  std::vector<uint8_t> filtered;  // the rows with their filter bytes: what is compressed
  std::vector<uint8_t> rows;      // the row being filtered and the one above it
  std::vector<uint8_t> packed;    // the compressed stream

  static Scratch& of_this_thread() {
    thread_local Scratch scratch;
    return scratch;
  }
};

// Grows v to at least n bytes; bytes kept from earlier pictures are not cleared.
void grow(std::vector<uint8_t>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Fills scratch.filtered with the rows (RGB when B is 3, RGBA when 4) with their filter bytes,
// each row filtered the way that costs least; returns its size.
template <size_t B>
size_t filter_rows(const Pixels& image, Scratch& scratch) {
  const size_t n = static_cast<size_t>(image.width) * B;
  const size_t size = (n + 1) * static_cast<size_t>(image.height);
  grow(scratch.filtered, size);
  grow(scratch.rows, 2 * n);
  uint8_t* row = scratch.rows.data();
  uint8_t* prior = scratch.rows.data() + n;
  std::memset(prior, 0, n);  // zeros above the first row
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
    uint64_t costs[png_filter::kTypes];
    png_filter::costs(row, prior, n, B, costs);
    const png_filter::Type best = png_filter::cheapest(costs);
    uint8_t* dest = scratch.filtered.data() + static_cast<size_t>(y) * (n + 1);
    dest[0] = best;
    png_filter::apply(best, row, prior, n, B, dest + 1);
    std::swap(row, prior);
  }
  return size;
}

}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  return encode_png(image.pixels, image.width, image.height);
}

void prepare_png_encoder(int width, int height) {
  if (width <= 0 || height <= 0 || !within_picture_bound(width, height)) return;
  Scratch& scratch = Scratch::of_this_thread();
  const size_t n = static_cast<size_t>(width) * 4;  // RGBA rows: the larger kind
  const size_t size = (n + 1) * static_cast<size_t>(height);
  if (scratch.compressor && scratch.filtered.size() >= size) return;
  grow(scratch.filtered, size);
  grow(scratch.rows, 2 * n);
  if (!scratch.compressor) scratch.compressor.reset(libdeflate_alloc_compressor(kLevel));
  if (!scratch.compressor) return;
  const size_t bound = libdeflate_zlib_compress_bound(scratch.compressor.get(), size);
  grow(scratch.packed, bound);
  // One pass over a picture's worth of bytes writes the compressor's tables as well.
  libdeflate_zlib_compress(scratch.compressor.get(), scratch.filtered.data(), size,
                           scratch.packed.data(), bound);
}

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgba, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
    return out;
  const Pixels image{rgba.data(), width, height};
  const bool rgb = opaque(image);
  Scratch& scratch = Scratch::of_this_thread();
  const size_t filtered = rgb ? filter_rows<3>(image, scratch) : filter_rows<4>(image, scratch);
  if (!scratch.compressor) scratch.compressor.reset(libdeflate_alloc_compressor(kLevel));
  libdeflate_compressor* compressor = scratch.compressor.get();
  if (!compressor) return out;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered);
  grow(scratch.packed, bound);
  const size_t packed = libdeflate_zlib_compress(compressor, scratch.filtered.data(), filtered,
                                                 scratch.packed.data(), bound);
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
  put_chunk(out, "IDAT", scratch.packed.data(), packed);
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
