/*
 * Checks encode_png and decode_png against each other and against libpng and zlib. Pictures made
 * by gradient or by a fixed-seed noise loop go through the encoder and back and must return with
 * the same pixels. Other PNG layouts come from write_png, which drives libpng, and files that
 * claim a size without holding any pixels come from header_only, which builds the chunks by hand.
 * The test of compression in parts resizes the shared worker pool, which outlives the test, so it
 * sets the default size again at its end.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/worker_pool.h"
#include "platform/render/png.h"

namespace snowy {
namespace {

// Writes a PNG of any libpng layout, so the decoder meets real files of each kind.
struct PngLayout {
  int width, height, color_type, bit_depth;
  bool interlaced = false;
  std::vector<png_color> palette = {};
  std::vector<uint8_t> palette_alpha = {};  // tRNS for palette pictures
};

// The rows in raw run from the top with no padding between them, packed as the layout stores them.
// The row length is found by division, so the size of raw must be a multiple of the height: 12
// bytes for a 1 x 2 picture of 16-bit RGB make rows of 6.
std::vector<uint8_t> write_png(const PngLayout& layout, const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        // The io pointer is the &out given to png_set_write_fn. libpng hands over the file in many
        // pieces, so each one is appended.
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.color_type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its alpha have to be set before png_write_info, which is the call that writes
  // their chunks.
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  // The alpha list may be shorter than the palette; entries past its end are opaque.
  if (!layout.palette_alpha.empty())
    png_set_tRNS(png, info, layout.palette_alpha.data(),
                 static_cast<int>(layout.palette_alpha.size()), nullptr);
  png_write_info(png, info);
  // PNG stores 16-bit samples with the high byte first. The swap acts on rows as they are written,
  // so it must be set before png_write_image: the raw bytes 00 80 then stand for 0x8000, which
  // decodes to 128.
  if (layout.bit_depth == 16) png_set_swap(png);  // raw 16-bit samples below are little-endian
  const size_t row_bytes = raw.size() / layout.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < layout.height; ++y)
    rows.push_back(const_cast<png_bytep>(raw.data() + y * row_bytes));
  // For an interlaced layout this call makes all the Adam7 passes itself, so the rows are given
  // once, in full, as for any other picture.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Both sides must be at least 2, because the ramps divide by w - 1 and h - 1. Alpha falls by one
// per column, so a picture from here has transparency that a round trip must keep.
Image gradient(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set(x, y,
              {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t((x * y) & 255),
               uint8_t(255 - x)});
  return img;
}

TEST(Png, RoundTripKeepsEveryByteIncludingAlpha) {
  Image img = gradient(37, 19);
  std::vector<uint8_t> bytes = encode_png(img);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  DecodedPng back = decode_png(bytes);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.image.width, 37);
  EXPECT_EQ(back.image.height, 19);
  EXPECT_EQ(back.image.pixels, img.pixels);
}

// Every filter sees varied bytes (a gradient with noise), at widths that leave each vector loop a
// tail; opaque pictures are written without alpha (colour type 2), others with it (6).
TEST(Png, RoundTripsAtEveryWidthWithAndWithoutAlpha) {
  struct Case {
    int width, height;
    bool opaque;
  };
  // Opaque rows take 3 bytes a pixel and the others 4, so these widths give filtered rows from 3
  // bytes (width 1) to 192 (width 64).
  for (const Case c : {Case{1, 1, true}, Case{2, 3, true}, Case{3, 2, false}, Case{17, 5, true},
                       Case{33, 9, false}, Case{64, 4, true}}) {
    Image img(c.width, c.height);
    uint32_t noise = 12345;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // The arithmetic is unsigned and wraps, and the seed is fixed, so each run sees the same
        // bytes. The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        noise = noise * 1103515245u + 12345u;
        const auto n = static_cast<uint8_t>(noise >> 24);
        // Alpha in the non-opaque cases is 254 or 255, so the encoder must notice a difference of
        // one to keep the channel.
        img.set(x, y,
                {uint8_t(x * 7 + (n & 15)), uint8_t(y * 11 + (n >> 4)), n,
                 c.opaque ? uint8_t(255) : uint8_t(255 - (n & 1))});
      }
    const std::vector<uint8_t> bytes = encode_png(img);
    ASSERT_GT(bytes.size(), 26u);
    // Byte 25 is the colour type: 8 bytes of signature, 4 of length, 4 of chunk type, 4 each of
    // width and height, and 1 of bit depth come before it.
    EXPECT_EQ(bytes[25], c.opaque ? 2 : 6) << c.width << " x " << c.height;
    const DecodedPng back = decode_png(bytes);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.image.pixels, img.pixels) << c.width << " x " << c.height;
  }
}

// The IDAT chunk's zlib stream inflated by zlib itself: the filtered rows, when it is valid.
std::vector<uint8_t> inflate_idat(const std::vector<uint8_t>& png, size_t expected) {
  // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13, CRC 4. The
  // pixel data must follow at once, or the result is empty.
  const size_t at = 33;  // after the signature and the header chunk
  if (png.size() < at + 8 || std::memcmp(png.data() + at + 4, "IDAT", 4) != 0) return {};
  const uLong length = uLong(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  std::vector<uint8_t> out(expected);
  // On entry size is the room in out, on return the bytes written. A stream that needs more room
  // than expected, or whose checksum is wrong, makes uncompress fail and gives an empty result.
  uLongf size = out.size();
  if (uncompress(out.data(), &size, png.data() + at + 8, length) != Z_OK) return {};
  out.resize(size);
  return out;
}

// On several threads a large picture is compressed in parts joined into its one zlib stream: the
// file differs from the one-thread file but decodes (libpng, and zlib on its own, checksum
// included) to the same pixels and rows, with and without alpha, at heights that do not split
// evenly.
TEST(Png, PicturesCompressedInPartsDecodeToTheSamePixels) {
  struct Case {
    int width, height;
    bool opaque;
  };
  for (const Case c : {Case{300, 261, true}, Case{257, 301, false}, Case{512, 512, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Image img(c.width, c.height);
    uint32_t noise = 4242;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        noise = noise * 1103515245u + 12345u;
        const auto n = static_cast<uint8_t>(noise >> 28);
        img.set(x, y,
                {uint8_t(x / 2 + n), uint8_t(y + x / 5), uint8_t((x * y) >> 6),
                 c.opaque ? uint8_t(255) : uint8_t(200 + (x & 7))});
      }
    std::vector<std::vector<uint8_t>> files;
    // One thread comes first, so files.front() is the one-thread file that the later ones are
    // compared with.
    for (int threads : {1, 2, 4}) {
      WorkerPool::resize_shared(threads);
      files.push_back(encode_png(img));
      const DecodedPng back = decode_png(files.back());
      ASSERT_TRUE(back.ok()) << back.error << " on " << threads << " threads";
      EXPECT_EQ(back.image.pixels, img.pixels) << threads << " threads";
      // Each row carries one filter byte before its pixels: 300 x 261 without alpha gives (300 * 3
      // + 1) * 261 = 235161 bytes.
      const size_t rows = (size_t(c.width) * (c.opaque ? 3 : 4) + 1) * c.height;
      EXPECT_EQ(inflate_idat(files.back(), rows), inflate_idat(files.front(), rows))
          << threads << " threads";
      // Two streams that both fail to inflate would compare equal as empty vectors, so the length
      // is checked as well.
      EXPECT_EQ(inflate_idat(files.back(), rows).size(), rows) << threads << " threads";
    }
    if (WorkerPool::shared().threads() > 1) {  // where threads can start at all
      EXPECT_NE(files.back(), files.front()) << "not compressed in parts";
    }
  }
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
}

TEST(Png, EncodingAnEmptyPictureGivesNoBytes) { EXPECT_TRUE(encode_png(Image()).empty()); }

TEST(Png, OtherLayoutsDecodeToRgba8) {
  struct Case {
    const char* name;
    PngLayout layout;
    std::vector<uint8_t> raw;
    Rgba first, last;  // pixel (0,0) and pixel (1,1) after decoding
  };
  // In "grey 1" each row is one byte with the leftmost pixel in the top bit, so 0x40 is black then
  // white. In the palette case only index 0 has an alpha entry, and both checked pixels use that
  // index.
  const std::vector<Case> cases = {
      {"grey 8",
       {2, 2, PNG_COLOR_TYPE_GRAY, 8},
       {0, 100, 200, 255},
       {0, 0, 0, 255},
       {255, 255, 255, 255}},
      {"grey 1",
       {2, 2, PNG_COLOR_TYPE_GRAY, 1},
       {0x40, 0x40},
       {0, 0, 0, 255},
       {255, 255, 255, 255}},
      {"grey alpha",
       {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
       {10, 20, 30, 40, 50, 60, 70, 80},
       {10, 10, 10, 20},
       {70, 70, 70, 80}},
      {"palette with transparency",
       {2, 2, PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 0, 255}}, {128}},
       {0, 1, 1, 0},
       {255, 0, 0, 128},
       {255, 0, 0, 128}},
      {"rgb 16 bit",
       {1, 2, PNG_COLOR_TYPE_RGB, 16},
       {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
       {255, 128, 0, 255},
       {0, 255, 0, 255}},
      {"rgb interlaced",
       {2, 2, PNG_COLOR_TYPE_RGB, 8, true},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {1, 2, 3, 255},
       {10, 11, 12, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPng d = decode_png(write_png(c.layout, c.raw));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.image.width, c.layout.width);
    ASSERT_EQ(d.image.pixels.size(), size_t(c.layout.width * c.layout.height * 4));
    EXPECT_EQ(d.image.at(0, 0), c.first);
    // The column is taken from the layout because the 16-bit case is one pixel wide; there this
    // reads pixel (0,1).
    EXPECT_EQ(d.image.at(c.layout.width - 1, 1), c.last);
  }
}

// A PNG header chunk with the given size and a correct CRC, then the end chunk.
std::vector<uint8_t> header_only(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto u32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  // The length counts the data alone, while the CRC covers the type and the data, so start is
  // taken after the length is written.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    u32(uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    u32(uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
  // Bit depth 8 and colour type 6, then zero for the compression method, the filter method and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return out;
}

TEST(Png, BadBytesGiveAnErrorAndNoPicture) {
  const std::vector<uint8_t> good = encode_png(gradient(16, 16));
  std::vector<uint8_t> corrupt = good;
  // The signature and the header chunk, bytes 0 to 32, stay whole, so the size still reads as 16 x
  // 16. The XOR value is not zero, so every byte it touches does change.
  for (size_t i = 40; i < corrupt.size() - 20; i += 7) corrupt[i] ^= 0x5A;
  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The cut at 20 bytes falls inside the header chunk, after the width and before the height.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"garbage", garbage},
      {"signature only", {good.begin(), good.begin() + 8}},
      {"truncated in the header", {good.begin(), good.begin() + 20}},
      {"truncated in the pixels", {good.begin(), good.begin() + good.size() / 2}},
      {"corrupted pixels", corrupt},
      {"huge dimensions", header_only(100000, 100000)},
      {"too many pixels within the side limit", header_only(16000, 16000)},
      {"zero width", header_only(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPng d = decode_png(c.bytes);
    EXPECT_FALSE(d.ok());
    EXPECT_FALSE(d.error.empty());
    EXPECT_TRUE(d.image.empty());
  }
}

// The bound holds on each side and is read from the header: a wide strip of real pixels one
// over it is refused like a 45-byte file claiming 8192 x 8192, which would take 256 MiB.
TEST(Png, PicturesOverTheSideBoundAreRefusedFromTheirHeader) {
  // One grey byte a pixel, so raw is exactly width times height and write_png finds rows of the
  // given width.
  auto grey_strip = [](int width, int height) {
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height, 0x80);
    return write_png({width, height, PNG_COLOR_TYPE_GRAY, 8}, raw);
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* size;
  } refused[] = {
      {"header claiming 8192 x 8192", header_only(8192, 8192), "8192 x 8192"},
      {"one column too wide", grey_strip(kMaxPictureSide + 1, 1), "4097 x 1"},
      {"one row too tall", grey_strip(2, kMaxPictureSide + 1), "2 x 4097"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    DecodedPng d = decode_png(c.bytes);
    // The whole message is compared, with the bound spelled out as 4096 x 4096, so a change of
    // kMaxPictureSide needs these texts changed too.
    EXPECT_TRUE(d.image.empty());
    EXPECT_EQ(d.error, std::string("the picture is ") + c.size +
                           " pixels, larger than the 4096 x 4096 allowed");
  }

  // Exactly at the bound a picture is accepted, and its last pixel is read to show that the full
  // width was decoded.
  DecodedPng at_bound = decode_png(grey_strip(kMaxPictureSide, 2));
  ASSERT_TRUE(at_bound.ok()) << at_bound.error;
  EXPECT_EQ(at_bound.image.width, kMaxPictureSide);
  EXPECT_EQ(at_bound.image.at(kMaxPictureSide - 1, 1), (Rgba{0x80, 0x80, 0x80, 255}));
}

}  // namespace
}  // namespace snowy
