/*
 * Feeds PNG and JPEG bytes to the picture decoder, both sound ones and ones damaged on purpose.
 * Small gradients are encoded in memory, then cut short, given false sizes in their headers or
 * padded with repeated scans. Refusals are mostly checked by a piece of the error text, since that
 * shows which check stopped the input and not merely that something failed.
 */
#include "platform/render/picture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/render/png.h"

namespace {

using snowy::DecodedPicture;
using snowy::Image;
using snowy::PictureFormat;

// Red runs from 0 to 255 across and green from 0 to 255 down; at width 40, x = 20 gives 130. The
// max keeps a side of one pixel from dividing by zero.
Image gradient(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.set(x, y,
                {uint8_t(x * 255 / std::max(width - 1, 1)),
                 uint8_t(y * 255 / std::max(height - 1, 1)), 128, 255});
  return image;
}

std::vector<uint8_t> encode_jpeg(const Image& image, int quality = 95, int flags = 0) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null the library allocates the buffer, so the bytes are copied out before tjFree. A
  // failed call yields an empty vector. 4:4:4 keeps colour at full resolution, which helps the
  // decoded pixels stay close.
  int rc = tjCompress2(tj, image.pixels.data(), image.width, image.width * 4, image.height,
                       TJPF_RGBA, &out, &size, TJSAMP_444, quality, flags);
  std::vector<uint8_t> bytes;
  if (rc == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// A PNG whose header claims the given size (the rest of the file is never reached).
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
  // Width sits at bytes 16 to 19 and height at 20 to 23, after the 8-byte signature and the
  // chunk's length and type. Both are big-endian: 4097 becomes 00 00 10 01.
  std::vector<uint8_t> png = snowy::encode_png(gradient(2, 2));
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(width >> (24 - 8 * i));
    png[20 + i] = uint8_t(height >> (24 - 8 * i));
  }
  return png;
}

TEST(Picture, DecodesPngExactlyAndJpegClosely) {
  Image original = gradient(40, 24);
  DecodedPicture png = snowy::decode_picture(snowy::encode_png(original));
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(png.format, PictureFormat::png);
  EXPECT_EQ(png.image.pixels, original.pixels);

  DecodedPicture jpeg = snowy::decode_picture(encode_jpeg(original));
  ASSERT_TRUE(jpeg.ok()) << jpeg.error;
  EXPECT_EQ(jpeg.format, PictureFormat::jpeg);
  ASSERT_EQ(jpeg.image.width, 40);
  ASSERT_EQ(jpeg.image.height, 24);
  for (int y = 0; y < 24; y += 7)
    for (int x = 0; x < 40; x += 9) {
      snowy::Rgba a = original.at(x, y), b = jpeg.image.at(x, y);
      // JPEG is lossy, hence the tolerance; it stores no alpha, so decoded pixels must come out
      // fully opaque.
      EXPECT_NEAR(a.r, b.r, 12) << x << "," << y;
      EXPECT_NEAR(a.g, b.g, 12) << x << "," << y;
      EXPECT_EQ(b.a, 255);
    }
}

TEST(Picture, RefusesWhatIsNotADecodablePicture) {
  std::vector<uint8_t> png = snowy::encode_png(gradient(16, 16));
  std::vector<uint8_t> jpeg = encode_jpeg(gradient(16, 16));
  std::string html = "<html>not found</html>";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {html.begin(), html.end()}},
      {"PNG signature only", {png.begin(), png.begin() + 8}},
      {"truncated PNG", {png.begin(), png.begin() + png.size() / 2}},
      {"JPEG marker only", {0xFF, 0xD8, 0xFF}},
      {"JPEG header cut short", {jpeg.begin(), jpeg.begin() + 20}},
  };
  for (const Case& c : cases) {
    DecodedPicture d = snowy::decode_picture(c.bytes);
    EXPECT_FALSE(d.ok()) << c.what;
    EXPECT_TRUE(d.image.empty()) << c.what;
  }
}

TEST(Picture, RefusesHugePicturesBeforeDecoding) {
  // The bound is inclusive: at 4096 the message begins with "PNG:", so it comes from the decoding
  // step and not from the size check.
  EXPECT_TRUE(snowy::decode_picture(png_claiming(4096, 4096)).error.find("PNG:") == 0)
      << "a header within the bound goes on to the decoder";
  // One past the bound on each side in turn, then sides whose product does not fit in 32 bits.
  for (auto [w, h] : {std::pair{4097u, 10u}, {10u, 4097u}, {0x7fffffffu, 0x7fffffffu}}) {
    DecodedPicture d = snowy::decode_picture(png_claiming(w, h));
    EXPECT_NE(d.error.find("larger than 4096 x 4096"), std::string::npos) << d.error;
  }

  // A JPEG header claiming 5000 x 10: the frame header (SOF0) holds height, then width.
  std::vector<uint8_t> jpeg = encode_jpeg(gradient(16, 16));
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0, jpeg[i + 6] = 10;                  // height 10
      jpeg[i + 7] = 5000 >> 8, jpeg[i + 8] = 5000 & 255;  // width 5000
      break;
    }
  EXPECT_NE(snowy::decode_picture(jpeg).error.find("5000 x 10"), std::string::npos);

  std::vector<uint8_t> big(snowy::kMaxPictureBytes + 1, 0);
  std::vector<uint8_t> png = snowy::encode_png(gradient(16, 16));
  // The signature makes the oversized buffer start like a real PNG, so it can't be refused merely
  // as an unknown format.
  std::memcpy(big.data(), png.data(), 8);
  EXPECT_NE(snowy::decode_picture(big).error.find("bytes is larger"), std::string::npos);
}

// Every scan of a progressive JPEG is another pass over the whole picture: a small file of
// thousands of scans would keep the decoder busy for minutes at the largest size.
TEST(Picture, RefusesAProgressiveJpegOfEndlessScans) {
  const std::vector<uint8_t> jpeg = encode_jpeg(gradient(16, 16), 90, TJFLAG_PROGRESSIVE);
  // The untouched file must decode, so that the refusal below can only come from the added scans.
  ASSERT_TRUE(snowy::decode_picture(jpeg).ok());
  // The first scan: its SOS marker up to the next marker (FF followed by neither 00 nor RSTn).
  size_t start = 0;
  while (start + 1 < jpeg.size() && !(jpeg[start] == 0xFF && jpeg[start + 1] == 0xDA)) ++start;
  // Starts just past the two SOS bytes, so the marker doesn't match itself. FF 00 is a stuffed
  // data byte and FF D0 to FF D7 are restart markers, both of which belong to the scan.
  size_t end = start + 2;
  while (end + 1 < jpeg.size() &&
         !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
    ++end;
  // If no SOS was found, start stopped at the last byte and end lies beyond the vector; this ends
  // the test before the slice is used.
  ASSERT_LT(end, jpeg.size());
  std::vector<uint8_t> endless(jpeg.begin(), jpeg.end() - 2);  // without EOI
  for (int i = 0; i < 600; ++i)
    endless.insert(endless.end(), jpeg.begin() + start, jpeg.begin() + end);
  // Puts the two EOI bytes back, so the file is properly closed and only its number of scans is
  // unusual.
  endless.insert(endless.end(), jpeg.end() - 2, jpeg.end());
  const DecodedPicture d = snowy::decode_picture(endless);
  EXPECT_FALSE(d.ok());
  EXPECT_NE(d.error.find("scans"), std::string::npos) << d.error;
}

}  // namespace
