#pragma once
// Textures and render textures.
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
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/render/color.h"
#include "platform/render/image.h"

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
  bool has_pixels() const { return !data_.empty(); }

  // Raw pixels, rows top to bottom, channels() bytes a pixel, no padding.
  std::span<const uint8_t> data() const { return data_; }
  std::span<uint8_t> data() { return data_; }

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
  x = std::fmin(std::fmax(x, -1.0f), s.fwidth);  // also maps NaN to -1
  y = std::fmin(std::fmax(y, -1.0f), s.fheight);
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

// Sample as a colour whatever the channel count (missing channels 0, missing alpha 1).
inline Color sample_color(const Sampler& s, float u, float v) {
  float t[4] = {0, 0, 0, 1};
  switch (s.channels) {
    case 4: sample_bilinear<4>(s, u, v, t); break;
    case 2: sample_bilinear<2>(s, u, v, t); break;
    case 1: sample_bilinear<1>(s, u, v, t); break;
    default: return Color::clear();
  }
  return {t[0], t[1], t[2], t[3]};
}

}  // namespace raster
}  // namespace snowy
