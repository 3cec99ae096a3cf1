/*
 * Turns the bytes of a PNG or JPEG file into an RGBA picture or an error text. decode_picture
 * first limits the file size, then lets the leading bytes choose a decoder. Both decoders record
 * the format before anything can fail, and compare the header's width and height with the bound
 * before taking pixel memory. The image is moved into the result only on success, so a failed
 * result carries an empty one.
 */
#include "platform/render/picture.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "platform/render/png.h"

namespace snowy {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot reach a
// sign bit. The bytes 00 00 02 80 give 640.
uint32_t read_be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

std::string size_error(uint64_t width, uint64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than " + std::to_string(kMaxPictureSide) + " x " +
         std::to_string(kMaxPictureSide);
}

// Takes unsigned 64-bit sides so that a PNG header's 0xFFFFFFFF compares as 4294967295 and not as
// -1.
bool within_bounds(uint64_t width, uint64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide;
}

DecodedPicture decode_png_picture(std::span<const uint8_t> bytes) {
  DecodedPicture result;
  result.format = PictureFormat::png;
  // The first chunk of every PNG is IHDR: length (4), "IHDR", width (4), height (4).
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    result.error = "PNG without a header chunk";
    return result;
  }
  // After the 8-byte signature and 8 bytes of chunk length and type, the width lies at byte 16 and
  // the height at 20, which is why at least 24 bytes are required.
  uint32_t width = read_be32(bytes.data() + 16), height = read_be32(bytes.data() + 20);
  if (!within_bounds(width, height)) {
    result.error = size_error(width, height);
    return result;
  }
  DecodedPng png = decode_png(bytes);
  if (!png.ok()) {
    result.error = "PNG: " + png.error;
    return result;
  }
  result.image = std::move(png.image);
  return result;
}

// Lets a unique_ptr free the decoder on every return path.
struct TurboJpegHandle {
  void operator()(void* handle) const { tjDestroy(handle); }
};

DecodedPicture decode_jpeg_picture(std::span<const uint8_t> bytes) {
  DecodedPicture result;
  result.format = PictureFormat::jpeg;
  std::unique_ptr<void, TurboJpegHandle> tj(tjInitDecompress());
  if (!tj) {
    result.error = "JPEG decoder unavailable";
    return result;
  }
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    // The message is copied into the result while the handle still exists; tj destroys it on
    // return.
    result.error = std::string("JPEG: ") + tjGetErrorStr2(tj.get());
    return result;
  }
  // Must come before the casts to unsigned below, which would turn a negative side into a huge
  // one.
  if (width <= 0 || height <= 0) {
    result.error = "JPEG without pixels";
    return result;
  }
  if (!within_bounds(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    result.error = size_error(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    return result;
  }
  Image image;
  image.width = width;
  image.height = height;
  // tjDecompress2 writes into memory the caller provides, so the buffer must hold all rows of
  // width * 4 bytes beforehand: 640 x 480 takes 1,228,800 bytes.
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  // A truncated or damaged stream still yields the rows decoded so far with a warning; only an
  // outright failure is refused, so a picture that shows something is not thrown away. Each scan
  // of a progressive stream is a pass over the whole picture: past 500 of them (far beyond what
  // an encoder writes) the stream is refused rather than decoded for minutes.
  if (tjDecompress2(tj.get(), data, size, image.pixels.data(), width, width * 4, height, TJPF_RGBA,
                    TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(tj.get()) != TJERR_WARNING) {
    result.error = std::string("JPEG: ") + tjGetErrorStr2(tj.get());
    return result;
  }
  result.image = std::move(image);
  return result;
}

}  // namespace

// Only the leading bytes are compared, so a match does not mean that the rest decodes. The length
// tests come first, so short or empty input reads as unknown.
PictureFormat sniff_picture_format(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0)
    return PictureFormat::png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return PictureFormat::jpeg;
  return PictureFormat::unknown;
}

DecodedPicture decode_picture(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureBytes) {
    // The format stays unknown here, as the bytes have not been looked at yet.
    DecodedPicture result;
    result.error = "picture of " + std::to_string(bytes.size()) + " bytes is larger than " +
                   std::to_string(kMaxPictureBytes) + " bytes";
    return result;
  }
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::png:
      return decode_png_picture(bytes);
    case PictureFormat::jpeg:
      return decode_jpeg_picture(bytes);
    case PictureFormat::unknown:
      break;
  }
  // Reached only when neither signature matched; empty input gets its own message.
  DecodedPicture result;
  result.error = bytes.empty() ? "no picture data" : "not a PNG or JPEG picture";
  return result;
}

}  // namespace snowy
