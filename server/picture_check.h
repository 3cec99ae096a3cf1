#pragma once
// What the server accepts as an entry's picture, and the small copies the admin page shows.

#include <cstdint>
#include <string>
#include <string_view>

namespace snowy::server {

inline constexpr int kMaxPictureSide = 4096;
inline constexpr int kThumbnailSide = 256;

struct PictureCheck {
  std::string content_type;  // "image/png" or "image/jpeg"; "" when refused
  int width = 0, height = 0;
  std::string error;  // why the bytes are refused; "" when accepted

  bool ok() const { return error.empty(); }
};

// Accepts PNG and JPEG, told by their signatures (never by a name or a declared type), that
// decode completely within kMaxPictureSide × kMaxPictureSide. The size is read from the header
// before any pixel is decoded, so an oversized picture costs no memory.
PictureCheck check_picture(std::string_view bytes);

// A PNG of the picture scaled down (never up) so that its longer side is at most
// kThumbnailSide, by averaging the pixels each thumbnail pixel covers; "" when the picture
// cannot be decoded.
std::string make_thumbnail(std::string_view bytes);

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string content_hash(std::string_view bytes);

}  // namespace snowy::server
