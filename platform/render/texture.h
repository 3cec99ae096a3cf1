#pragma once
// Textures and render textures.
//
// Pixel storage: a texture owns its bytes, or shares a SharedPixels store that somebody else
// wrote (share_pixels: a camera frame sampled where it lies, no copy). A shared store is never
// written through the texture: the writable data() copies it into storage of the texture's own
// first; reading goes through the const data() and leaves the store shared.
//
// Ownership: textures live in std::shared_ptr<Texture>; materials and cameras hold shared_ptrs,
// everything else may watch one with a Ref<Texture>. "Destroying" a texture is explicit:
// destroy() frees its pixels and ends its lifetime, so Refs read empty and materials no longer
// report it, even while shared_ptrs keep the (now empty) object around.
//
// Texture coordinates: u = 0 is the left edge of the first column, u = 1 the right edge of the
// last; v = 0 is the bottom edge of the picture, v = 1 the top. Pixel rows are stored top to
// bottom (row 0 is the top of the picture, as in Image), so v = 1 - y / height.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/render/color.h"
#include "platform/render/image.h"
#include "platform/render/shared_pixels.h"

namespace snowy {

// Storage layouts. r8 and rg8 are the planes of a camera image (luminance; interleaved
// chrominance); channels they lack sample as 0, alpha as 1.
enum class TextureFormat { rgba8, rg8, r8 };

inline int channel_count(TextureFormat f) {
  return f == TextureFormat::rgba8 ? 4 : f == TextureFormat::rg8 ? 2 : 1;
}

class Texture : public Lived {
 public:
  // A texture of the given size with every byte 0.
  Texture(int width, int height, TextureFormat format = TextureFormat::rgba8);
  // A texture holding this picture (RGBA8).
  explicit Texture(Image image);
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture() override;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int channels() const { return channel_count(format_); }
  bool destroyed() const { return destroyed_; }
  // True while pixel storage exists (false after destroy(), or for a released render texture).
  bool has_pixels() const { return shared_ ? !shared_->empty() : !data_.empty(); }

  // Raw pixels, rows top to bottom, channels() bytes a pixel, no padding. The writable one stops
  // sharing a store (copies it) first.
  std::span<const uint8_t> data() const {
    return shared_ ? std::span<const uint8_t>(*shared_) : std::span<const uint8_t>(data_);
  }
  std::span<uint8_t> data();

  // Shows the store's bytes (width * height * channels of format) without copying them; the
  // texture holds the store until its pixels are next replaced. False, leaving the texture
  // unchanged, when the byte count does not match or the texture is destroyed.
  bool share_pixels(TextureFormat format, int width, int height, SharedPixels::Store store);
  // The store shown (null when the texture holds bytes of its own).
  const SharedPixels::Store& shared_store() const { return shared_; }

  // Replaces size and content with the picture (the texture becomes RGBA8).
  void set_pixels(const Image& image);
  // Replaces size, format and content with raw bytes (width * height * channels of format).
  // False, leaving the texture unchanged, when the byte count does not match.
  bool set_data(TextureFormat format, int width, int height, std::span<const uint8_t> bytes);
  // Copies a rectangle of another texture of the same format into this one at (dest_x, dest_y);
  // the parts outside either texture are skipped. False when the formats differ.
  bool copy_pixels_from(const Texture& source, int x, int y, int width, int height, int dest_x = 0,
                        int dest_y = 0);
  // The pixels as 8-bit RGBA (an empty Image when there is no storage).
  Image read_pixels() const;

  // Bilinear sample with clamp to edge, channels 0..1 (see the file comment for coordinates).
  // A texture without storage samples as transparent black.
  Color sample(Vec2 uv) const;

  // Frees the pixels and ends the texture's lifetime; idempotent.
  void destroy();

  virtual bool is_render_texture() const { return false; }

 protected:
  void allocate();
  virtual void free_storage();

  std::string name_;
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::rgba8;
  std::vector<uint8_t> data_;
  SharedPixels::Store shared_;  // when set, the pixels (data_ is then empty)
  bool destroyed_ = false;
};

// A texture that cameras render into. Its storage exists between create() and release();
// a camera that renders into it creates it when needed. Always RGBA8, with an optional depth
// buffer (without one, nothing is depth tested: later draws cover earlier ones).
class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, bool depth_buffer = true);

  bool has_depth_buffer() const { return depth_buffer_; }
  // Allocates the colour (transparent black) and depth storage; true when created afterwards.
  // A destroyed render texture cannot be created again.
  bool create();
  // Frees the storage; the size stays, and create() makes it again.
  void release();
  bool created() const { return created_ && !destroyed_; }

  std::span<float> depth() { return depth_; }
  bool is_render_texture() const override { return true; }

 protected:
  void free_storage() override;

 private:
  bool depth_buffer_;
  bool created_ = false;
  std::vector<float> depth_;
};

// A shared texture holding the picture, named as given.
std::shared_ptr<Texture> make_texture(Image image, std::string name = {});
std::shared_ptr<RenderTexture> make_render_texture(int width, int height, bool depth_buffer = true);

// --- Sampling, shared by Texture::sample and the rasterizer's inner loops --------------------
namespace raster {

// A texture's storage as the inner loops read it; invalid when there is nothing to sample.
struct Sampler {
  const uint8_t* data = nullptr;
  int width = 0, height = 0, channels = 0;
  float fwidth = 0, fheight = 0;

  static Sampler of(const Texture* texture) {
    Sampler s;
    if (!texture || texture->destroyed() || !texture->has_pixels()) return s;
    s.data = texture->data().data();
    s.width = texture->width();
    s.height = texture->height();
    s.channels = texture->channels();
    s.fwidth = static_cast<float>(s.width);
    s.fheight = static_cast<float>(s.height);
    return s;
  }
  bool valid() const { return data != nullptr; }
};

// Bilinear sample of the first C channels into out[0..C-1], each 0..1. Texel centres sit at
// (i + 0.5) / width; coordinates outside 0..1 (or NaN) clamp to the edge texels.
template <int C>
inline void sample_bilinear(const Sampler& s, float u, float v, float* out) {
  float x = u * s.fwidth - 0.5f;
  float y = (1.0f - v) * s.fheight - 0.5f;
  // Clamp by comparisons (a NaN fails the first and becomes -1); std::fmin/fmax are library
  // calls in the inner loops.
  x = x > -1.0f ? x : -1.0f;
  x = x < s.fwidth ? x : s.fwidth;
  y = y > -1.0f ? y : -1.0f;
  y = y < s.fheight ? y : s.fheight;
  float fx0 = std::floor(x), fy0 = std::floor(y);
  float fx = x - fx0, fy = y - fy0;
  int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  int x1 = x0 + 1, y1 = y0 + 1;
  int wmax = s.width - 1, hmax = s.height - 1;
  x0 = x0 < 0 ? 0 : (x0 > wmax ? wmax : x0);
  x1 = x1 < 0 ? 0 : (x1 > wmax ? wmax : x1);
  y0 = y0 < 0 ? 0 : (y0 > hmax ? hmax : y0);
  y1 = y1 < 0 ? 0 : (y1 > hmax ? hmax : y1);
  const size_t stride = static_cast<size_t>(s.width) * s.channels;
  const uint8_t* r0 = s.data + static_cast<size_t>(y0) * stride;
  const uint8_t* r1 = s.data + static_cast<size_t>(y1) * stride;
  const uint8_t* p00 = r0 + x0 * s.channels;
  const uint8_t* p10 = r0 + x1 * s.channels;
  const uint8_t* p01 = r1 + x0 * s.channels;
  const uint8_t* p11 = r1 + x1 * s.channels;
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  constexpr float k = 1.0f / 255.0f;
  for (int c = 0; c < C; ++c)
    out[c] = (p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) * k;
}

// Bilinear sample of the first C channels straight to bytes, with 8-bit fixed-point weights:
// the camera-image paths, where a float per channel and tap costs more than the picture is
// worth. Same texel centres and clamping as sample_bilinear; results differ from it by at most
// one step of a byte.
// The four texels that a bilinear sample at (u, v) blends, clamped to the picture, and the
// weights of the second column and row in 256ths.
struct BilinearFootprint {
  int x0, x1, y0, y1;
  int wx, wy;  // 0..256
};

inline BilinearFootprint bilinear_footprint(const Sampler& s, float u, float v) {
  float x = u * s.fwidth - 0.5f;
  float y = (1.0f - v) * s.fheight - 0.5f;
  x = x > -1.0f ? x : -1.0f;  // also maps NaN to -1
  x = x < s.fwidth ? x : s.fwidth;
  y = y > -1.0f ? y : -1.0f;
  y = y < s.fheight ? y : s.fheight;
  // x, y >= -1, so truncating x + 1 is floor(x) + 1.
  const int xi = static_cast<int>(x + 1.0f), yi = static_cast<int>(y + 1.0f);
  BilinearFootprint f;
  f.wx = static_cast<int>((x + 1.0f - static_cast<float>(xi)) * 256.0f + 0.5f);
  f.wy = static_cast<int>((y + 1.0f - static_cast<float>(yi)) * 256.0f + 0.5f);
  const int wmax = s.width - 1, hmax = s.height - 1;
  f.x0 = xi - 1 < 0 ? 0 : (xi - 1 > wmax ? wmax : xi - 1);
  f.x1 = xi > wmax ? wmax : xi;
  f.y0 = yi - 1 < 0 ? 0 : (yi - 1 > hmax ? hmax : yi - 1);
  f.y1 = yi > hmax ? hmax : yi;
  return f;
}

template <int C>
inline void sample_bilinear_bytes(const Sampler& s, float u, float v, uint8_t* out) {
  const auto [x0, x1, y0, y1, wx, wy] = bilinear_footprint(s, u, v);
  const size_t stride = static_cast<size_t>(s.width) * s.channels;
  const uint8_t* r0 = s.data + static_cast<size_t>(y0) * stride;
  const uint8_t* r1 = s.data + static_cast<size_t>(y1) * stride;
  const uint8_t* p00 = r0 + x0 * s.channels;
  const uint8_t* p10 = r0 + x1 * s.channels;
  const uint8_t* p01 = r1 + x0 * s.channels;
  const uint8_t* p11 = r1 + x1 * s.channels;
  for (int c = 0; c < C; ++c) {
    const int top = p00[c] * (256 - wx) + p10[c] * wx;
    const int bottom = p01[c] * (256 - wx) + p11[c] * wx;
    out[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
  }
}

// The bilinear blend of the RGBA8 texels (x0, y0), (x1, y0), (x0, y1), (x1, y1) with weights wx,
// wy of the second column and row (0..256), two channels per 32-bit operation (each byte in a
// 16-bit lane), as a packed pixel (r in the low byte). The columns are blended first, each
// rounded to the nearest 1/256, then the row: the same arithmetic as the rasterizer's vector
// path, so both give the same bytes.
inline uint32_t blend_rgba8(const Sampler& s, int x0, int x1, int y0, int y1, uint32_t wx,
                            uint32_t wy) {
  const size_t stride = static_cast<size_t>(s.width) * 4;
  const uint8_t* r0 = s.data + static_cast<size_t>(y0) * stride;
  const uint8_t* r1 = s.data + static_cast<size_t>(y1) * stride;
  static constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  // Loads a pixel and spreads r, g, b, a into four 16-bit lanes: r | b << 16 | g << 32 | a << 48.
  auto spread = [](const uint8_t* pixel) {
    uint32_t p;
    std::memcpy(&p, pixel, 4);
    return (uint64_t{p} | (uint64_t{p} << 24)) & kLanes;
  };
  const uint64_t left = spread(r0 + x0 * 4) * (256 - wy) + spread(r1 + x0 * 4) * wy;
  const uint64_t right = spread(r0 + x1 * 4) * (256 - wy) + spread(r1 + x1 * 4) * wy;
  // Round the column values to bytes first so the sum of the second blend stays in its lane.
  const uint64_t kHalf = 0x0080008000800080ull;
  const uint64_t mix =
      (((left + kHalf) >> 8) & kLanes) * (256 - wx) + (((right + kHalf) >> 8) & kLanes) * wx;
  const uint64_t rounded = ((mix + kHalf) >> 8) & kLanes;
  return static_cast<uint32_t>(rounded | (rounded >> 24));
}

// The RGBA8 case of sample_bilinear_bytes, two channels per 32-bit operation (each byte in a
// 16-bit lane), as a packed pixel (r in the low byte). Rounds like it, to the nearest 1/256.
inline uint32_t sample_bilinear_rgba8_packed(const Sampler& s, float u, float v) {
  const BilinearFootprint f = bilinear_footprint(s, u, v);
  return blend_rgba8(s, f.x0, f.x1, f.y0, f.y1, static_cast<uint32_t>(f.wx),
                     static_cast<uint32_t>(f.wy));
}

// Sample as a colour whatever the channel count (missing channels 0, missing alpha 1).
inline Color sample_color(const Sampler& s, float u, float v) {
  float t[4] = {0, 0, 0, 1};
  switch (s.channels) {
    case 4:
      sample_bilinear<4>(s, u, v, t);
      break;
    case 2:
      sample_bilinear<2>(s, u, v, t);
      break;
    case 1:
      sample_bilinear<1>(s, u, v, t);
      break;
    default:
      return Color::clear();
  }
  return {t[0], t[1], t[2], t[3]};
}

}  // namespace raster
}  // namespace snowy
