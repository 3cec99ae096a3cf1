#include "platform/render/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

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

// Shared by the libpng callbacks of one encode or decode. libpng reports errors through
// error_fn, which must not return: it records the message and jumps back to the setjmp point.
struct PngContext {
  const uint8_t* input = nullptr;
  size_t input_size = 0;
  size_t input_pos = 0;
  std::vector<uint8_t>* output = nullptr;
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

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  ctx->output->insert(ctx->output->end(), data, data + length);
}

void on_flush(png_structp) {}

// The setjmp frames below create no C++ objects with destructors: a longjmp out of libpng
// skips destructors, so everything that owns memory lives in the caller's frame.
bool write_rows(png_structp png, png_infop info, const Image& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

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

}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  if (image.empty() || image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4)
    return out;
  PngContext ctx;
  ctx.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  png_set_write_fn(png, &ctx, on_write, on_flush);
  // One filter for every row and run-length matching: a camera capture (smooth colour, grain,
  // few exact repeats) gains little from the adaptive filter choice and the long match search of
  // the defaults, which take about four times as long for files about a sixth smaller. Paeth
  // predicts this content best of the single filters.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 6);
  // Room for a quarter of the raw size, about what a capture takes, saves most regrowing.
  out.reserve(static_cast<size_t>(image.width) * image.height + 1024);

  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.row(y));
  bool ok = write_rows(png, info, image, rows);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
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
