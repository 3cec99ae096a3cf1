/*
 * Recognises a picture by its first bytes, decodes it completely to find damage, and makes
 * thumbnails and content hashes. check_picture and make_thumbnail share decode, which picks the
 * PNG or JPEG decoder; that decoder records the size or an error and hands over pixels only when
 * given a place for them. Both decoders check the size from the header before they allocate
 * pixels. make_thumbnail goes on through shrink and encode_png, while content_hash works on the
 * raw bytes alone.
 */
#include "server/picture_check.h"

#include <openssl/evp.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace snowy::server {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::string_view bytes) {
  // The length test comes first so that memcmp cannot read past a short input.
  return bytes.size() > 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

bool is_jpeg(std::string_view bytes) {
  // Without the casts, a signed char would hold 0xFF as -1 and never match.
  return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 &&
         static_cast<unsigned char>(bytes[2]) == 0xFF;
}

struct Rgba {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // 4 bytes a pixel, rows top to bottom
};

// Limits the memory one picture can take: at 4096 pixels a side and 4 bytes a pixel, the buffer
// reaches 64 MiB. A side of zero is refused as well.
bool within_bounds(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// Decodes a PNG whose size is within bounds; `error` says why not.
bool decode_png(std::string_view bytes, Rgba* out, PictureCheck& check) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    check.error = "the PNG picture cannot be read";
    return false;
  }
  // Stored before the bounds check, so a picture refused for its size still reports that size.
  check.width = static_cast<int>(image.width);
  check.height = static_cast<int>(image.height);
  if (!within_bounds(image.width, image.height)) {
    // The begin call allocated decoder state that the finish call would release; returning before
    // it means freeing that state here.
    png_image_free(&image);
    check.error = "the picture is larger than 4096 x 4096";
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. It also makes
  // libpng convert other kinds of PNG, such as grey or palette ones, to RGBA.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    check.error = "the PNG picture is damaged";
    return false;
  }
  if (out != nullptr) *out = Rgba{check.width, check.height, std::move(pixels)};
  return true;
}

// Lets unique_ptr destroy the decoder handle on each way out of decode_jpeg.
struct TjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};

bool decode_jpeg(std::string_view bytes, Rgba* out, PictureCheck& check) {
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) {
    check.error = "the JPEG decoder cannot start";
    return false;
  }
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // Reads only the header, so the size is known before memory is set aside for the pixels.
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0) {
    check.error = "the JPEG picture cannot be read";
    return false;
  }
  check.width = width;
  check.height = height;
  if (!within_bounds(width, height)) {
    check.error = "the picture is larger than 4096 x 4096";
    return false;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  // Warnings (a missing end marker, extra bytes) still mean a damaged picture here.
  if (tjDecompress2(tj.get(), data, size, pixels.data(), width, 0, height, TJPF_RGBA,
                    TJFLAG_STOPONWARNING) != 0) {
    check.error = "the JPEG picture is damaged";
    return false;
  }
  if (out != nullptr) *out = Rgba{width, height, std::move(pixels)};
  return true;
}

// The content type is set only after a full decode and follows from the bytes themselves, not from
// a type the sender named.
PictureCheck decode(std::string_view bytes, Rgba* out) {
  PictureCheck check;
  if (is_png(bytes)) {
    if (decode_png(bytes, out, check)) check.content_type = "image/png";
  } else if (is_jpeg(bytes)) {
    if (decode_jpeg(bytes, out, check)) check.content_type = "image/jpeg";
  } else {
    check.error = "the picture is neither PNG nor JPEG";
  }
  return check;
}

// Box-filters `source` down to width × height.
Rgba shrink(const Rgba& source, int width, int height) {
  Rgba out{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    // Output row y averages source rows y0 to y1 - 1. Shrinking 1000 rows to 300, row 1 takes rows
    // 3 to 5 and row 2 takes rows 6 to 9. The max keeps at least one row in the box, so count
    // below is never zero; columns work the same way.
    const int y0 = y * source.height / height;
    const int y1 = std::max(y0 + 1, (y + 1) * source.height / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * source.width / width;
      const int x1 = std::max(x0 + 1, (x + 1) * source.width / width);
      unsigned long sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* row =
            &source.pixels[(static_cast<std::size_t>(sy) * source.width) * 4];
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
      }
      const unsigned long count = static_cast<unsigned long>(y1 - y0) * (x1 - x0);
      unsigned char* pixel = &out.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) pixel[c] = static_cast<unsigned char>(sum[c] / count);
    }
  }
  return out;
}

std::string encode_png(const Rgba& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only works out the size needed; the second call writes the file.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    return "";
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    return "";
  out.resize(size);
  return out;
}

}  // namespace

PictureCheck check_picture(std::string_view bytes) { return decode(bytes, nullptr); }

std::string make_thumbnail(std::string_view bytes) {
  Rgba picture;
  // An empty result means that the picture could not be decoded or that encoding failed.
  if (!decode(bytes, &picture).ok()) return "";
  const int longer = std::max(picture.width, picture.height);
  // A small picture is not enlarged, but it is still written anew as PNG, even if it came as JPEG.
  if (longer <= kThumbnailSide) return encode_png(picture);
  // The longer side becomes kThumbnailSide and the other keeps the proportion. For a very narrow
  // picture the division can give 0, which max raises to 1.
  const int width = std::max(1, picture.width * kThumbnailSide / longer);
  const int height = std::max(1, picture.height * kThumbnailSide / longer);
  return encode_png(shrink(picture, width, height));
}

// The 32 bytes of SHA-256 become 64 lower-case digits, the form the server's picture route
// matches, so a change of case or length here would break picture addresses.
std::string content_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace snowy::server
