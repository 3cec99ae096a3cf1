#pragma once
// Decoding a downloaded picture: PNG or JPEG, told apart by their first bytes, into 8-bit RGBA.
//
// Whatever arrives from the network is untrusted: bytes that are not a picture, a truncated or
// corrupt one, or a header that claims a huge size give an error text, never a crash. Sizes are
// checked from the header before any pixel memory is taken.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/render/image.h"

namespace snowy {

// The largest picture accepted: no side above kMaxPictureSide pixels (image.h, the bound every
// decoder keeps), no file above this many bytes.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{32} << 20;

enum class PictureFormat { unknown, png, jpeg };

// The format that the first bytes announce.
PictureFormat sniff_picture_format(std::span<const uint8_t> bytes);

struct DecodedPicture {
  Image image;
  PictureFormat format = PictureFormat::unknown;
  std::string error;  // empty on success; a readable reason otherwise
  bool ok() const { return error.empty(); }
};

// Decodes a PNG or JPEG picture within the bounds above.
DecodedPicture decode_picture(std::span<const uint8_t> bytes);
inline DecodedPicture decode_picture(const std::string& bytes) {
  return decode_picture(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace snowy
