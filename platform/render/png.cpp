#include "platform/render/png.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/core/worker_pool.h"
#include "platform/render/deflate_parts.h"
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
  std::vector<uint8_t> filtered;            // the rows with their filter bytes: what is compressed
  std::vector<uint8_t> rows;                // the row being filtered and the one above it
  std::vector<uint8_t> packed;              // the compressed stream (or part)
  std::vector<std::vector<uint8_t>> parts;  // the parts' streams, ready to join

  static Scratch& of_this_thread() {
    thread_local Scratch scratch;
    return scratch;
  }
};

// Grows v to at least n bytes; bytes kept from earlier pictures are not cleared.
void grow(std::vector<uint8_t>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Writes rows [first, end) (RGB when B is 3, RGBA when 4) with their filter bytes into
// `filtered` (laid out as the whole picture's), each row filtered the way that costs least.
// `rows` holds the row being filtered and the one above it.
template <size_t B>
void filter_rows(const Pixels& image, int first, int end, uint8_t* filtered,
                 std::vector<uint8_t>& rows) {
  const size_t n = static_cast<size_t>(image.width) * B;
  grow(rows, 2 * n);
  uint8_t* row = rows.data();
  uint8_t* prior = rows.data() + n;
  auto load = [&](int y, uint8_t* to) {
    const uint8_t* source = image.row(y);
    if constexpr (B == 4) {
      std::memcpy(to, source, n);
    } else {
      // Two pixels per 64-bit move; the last one byte by byte (the row has no slack after it).
      int x = 0;
      if constexpr (std::endian::native == std::endian::little)
        for (; x + 2 < image.width; x += 2) {
          uint64_t two;
          std::memcpy(&two, source + 4 * x, 8);
          const uint64_t packed = (two & 0xFFFFFF) | ((two >> 8) & 0xFFFFFF000000ull);
          std::memcpy(to + 3 * x, &packed, 8);  // bytes 6 and 7 are overwritten next
        }
      for (; x < image.width; ++x)
        to[3 * x] = source[4 * x], to[3 * x + 1] = source[4 * x + 1],
               to[3 * x + 2] = source[4 * x + 2];
    }
  };
  if (first == 0)
    std::memset(prior, 0, n);  // zeros above the first row
  else
    load(first - 1, prior);
  for (int y = first; y < end; ++y) {
    load(y, row);
    uint64_t costs[png_filter::kTypes];
    png_filter::costs(row, prior, n, B, costs);
    const png_filter::Type best = png_filter::cheapest(costs);
    uint8_t* dest = filtered + static_cast<size_t>(y) * (n + 1);
    dest[0] = best;
    png_filter::apply(best, row, prior, n, B, dest + 1);
    std::swap(row, prior);
  }
}

void filter(bool rgb, const Pixels& image, int first, int end, uint8_t* filtered,
            std::vector<uint8_t>& rows) {
  if (rgb)
    filter_rows<3>(image, first, end, filtered, rows);
  else
    filter_rows<4>(image, first, end, filtered, rows);
}

libdeflate_compressor* compressor_of(Scratch& scratch) {
  if (!scratch.compressor) scratch.compressor.reset(libdeflate_alloc_compressor(kLevel));
  return scratch.compressor.get();
}

// The zlib stream of the filtered rows in one piece: (start, size) in scratch.packed.
size_t compress_whole(Scratch& scratch, size_t size) {
  libdeflate_compressor* compressor = compressor_of(scratch);
  if (!compressor) return 0;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
  grow(scratch.packed, bound);
  return libdeflate_zlib_compress(compressor, scratch.filtered.data(), size, scratch.packed.data(),
                                  bound);
}

// A picture is compressed in parts, one per thread, where it has at least this many filtered
// bytes a part: below it a part's start-up and the join cost more than the thread gains. The
// parts restart the compressor's history, which costs well under 0.1 % of the size at this
// length.
constexpr size_t kMinPartBytes = 64 * 1024;
constexpr int kMaxParts = 8;

int part_count(size_t filtered, int height) {
  const int threads = WorkerPool::shared().threads();
  const auto by_size = static_cast<int>(std::min<size_t>(filtered / kMinPartBytes, kMaxParts));
  return std::max(1, std::min({threads, by_size, height}));
}

// The zlib stream of the rows filtered and compressed in `parts` parts across the pool, each a
// run of whole rows, joined into one stream (deflate_parts.h), into `out`. False when a part
// could not be compressed.
bool compress_in_parts(const Pixels& image, bool rgb, size_t size, int parts, Scratch& scratch,
                       std::vector<uint8_t>& out) {
  const size_t row_bytes = size / static_cast<size_t>(image.height);
  uint8_t* filtered = scratch.filtered.data();
  if (scratch.parts.size() < static_cast<size_t>(parts)) scratch.parts.resize(parts);
  std::atomic<bool> failed{false};
  WorkerPool::shared().run(parts, [&](int p) {
    const int first = image.height * p / parts, end = image.height * (p + 1) / parts;
    Scratch& mine = Scratch::of_this_thread();  // this thread's compressor and row buffers
    filter(rgb, image, first, end, filtered, mine.rows);
    libdeflate_compressor* compressor = compressor_of(mine);
    const uint8_t* begin = filtered + static_cast<size_t>(first) * row_bytes;
    const size_t length = static_cast<size_t>(end - first) * row_bytes;
    std::vector<uint8_t>& part = scratch.parts[static_cast<size_t>(p)];
    part.clear();
    const size_t bound = compressor ? libdeflate_deflate_compress_bound(compressor, length) : 0;
    grow(mine.packed, bound);
    const size_t packed = compressor ? libdeflate_deflate_compress(compressor, begin, length,
                                                                   mine.packed.data(), bound)
                                     : 0;
    const std::span<const uint8_t> stream(mine.packed.data(), packed);
    bool ok = packed != 0;
    if (ok && p + 1 == parts)
      part.assign(stream.begin(), stream.end());  // the last part ends the stream
    else if (ok)
      ok = deflate_parts::append_open(part, stream);
    if (!ok) failed = true;
  });
  if (failed) return false;
  static constexpr uint8_t kZlibHeader[2] = {0x78, 0x5E};  // 32 KiB window, a fast level
  out.assign(kZlibHeader, kZlibHeader + 2);
  for (int p = 0; p < parts; ++p)
    out.insert(out.end(), scratch.parts[static_cast<size_t>(p)].begin(),
               scratch.parts[static_cast<size_t>(p)].end());
  uint8_t adler[4];
  put_be32(adler, libdeflate_adler32(1, filtered, size));
  out.insert(out.end(), adler, adler + 4);
  return true;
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
  // The same for the threads that compress the parts of such a picture.
  const int parts = part_count(size, height);
  if (parts < 2) return;
  const std::vector<uint8_t> zeros(size / static_cast<size_t>(parts) + n + 1, 0);
  WorkerPool::shared().run(parts, [&](int) {
    Scratch& mine = Scratch::of_this_thread();
    grow(mine.rows, 2 * n);
    libdeflate_compressor* compressor = compressor_of(mine);
    if (!compressor) return;
    const size_t part_bound = libdeflate_deflate_compress_bound(compressor, zeros.size());
    grow(mine.packed, part_bound);
    libdeflate_deflate_compress(compressor, zeros.data(), zeros.size(), mine.packed.data(),
                                part_bound);
  });
}

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgba, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
    return out;
  const Pixels image{rgba.data(), width, height};
  const bool rgb = opaque(image);
  Scratch& scratch = Scratch::of_this_thread();
  const size_t size = (static_cast<size_t>(width) * (rgb ? 3 : 4) + 1) * height;
  grow(scratch.filtered, size);
  // The zlib stream: in parts across the threads where there are several, else in one piece.
  std::vector<uint8_t> in_parts;
  const int parts = part_count(size, height);
  std::span<const uint8_t> stream;
  if (parts > 1 && compress_in_parts(image, rgb, size, parts, scratch, in_parts)) {
    stream = in_parts;
  } else {
    filter(rgb, image, 0, height, scratch.filtered.data(), scratch.rows);
    const size_t packed = compress_whole(scratch, size);  // may move scratch.packed
    stream = {scratch.packed.data(), packed};
  }
  const size_t packed = stream.size();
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
  put_chunk(out, "IDAT", stream.data(), packed);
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
