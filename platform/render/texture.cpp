/*
 * Keeps a texture's pixels either in its own vector or in a shared store, and switches between the
 * two as content is replaced, written or freed. Replacing content resets the store or empties the
 * vector, so one source of pixels is in force at a time; the writable data() turns a shared store
 * into an owned copy first. Render textures start without storage, gain it in create() and lose it
 * in release() or destroy(). Destruction is final: the calls that would bring storage back check
 * destroyed_ first.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace snowy {

Texture::Texture(int width, int height, TextureFormat format)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), format_(format) {
  // Relies on the size and format set by the initializers above, since the byte count comes from
  // them.
  allocate();
}

Texture::Texture(Image image) {
  // A well-formed picture hands its pixels over; anything else is copied and padded.
  if (image.width > 0 && image.height > 0 &&
      image.pixels.size() == static_cast<size_t>(image.width) * image.height * 4) {
    width_ = image.width;
    height_ = image.height;
    data_ = std::move(image.pixels);
  } else {
    set_pixels(image);
  }
}

Texture::~Texture() = default;

// The cast comes first so that the product is computed in size_t rather than int.
void Texture::allocate() { data_.assign(static_cast<size_t>(width_) * height_ * channels(), 0); }

// clear() alone would keep the capacity; shrink_to_fit() asks for the memory back.
void Texture::free_storage() {
  shared_.reset();
  data_.clear();
  data_.shrink_to_fit();
}

// Overload resolution picks this one on any non-const texture, so even a read through it costs the
// copy when a store is shared.
std::span<uint8_t> Texture::data() {
  if (shared_) {
    data_.assign(shared_->begin(), shared_->end());
    shared_.reset();
  }
  return data_;
}

bool Texture::share_pixels(TextureFormat format, int width, int height, SharedPixels::Store store) {
  if (destroyed_ || !store || width < 0 || height < 0) return false;
  // All checks precede the first assignment, which is what leaves the texture unchanged on
  // failure.
  if (store->size() != static_cast<size_t>(width) * height * channel_count(format)) return false;
  format_ = format;
  width_ = width;
  height_ = height;
  shared_ = std::move(store);
  data_.clear();
  data_.shrink_to_fit();
  return true;
}

void Texture::set_pixels(const Image& image) {
  if (destroyed_) return;
  shared_.reset();
  format_ = TextureFormat::rgba8;
  width_ = std::max(image.width, 0);
  height_ = std::max(image.height, 0);
  size_t bytes = static_cast<size_t>(width_) * height_ * 4;
  // Surplus bytes are dropped and missing ones become 0: a 2 x 2 picture with 10 bytes keeps those
  // 10 and gains 6 zeros.
  data_.assign(image.pixels.begin(), image.pixels.begin() + std::min(bytes, image.pixels.size()));
  data_.resize(bytes, 0);
}

bool Texture::set_data(TextureFormat format, int width, int height,
                       std::span<const uint8_t> bytes) {
  if (destroyed_ || width < 0 || height < 0) return false;
  if (bytes.size() != static_cast<size_t>(width) * height * channel_count(format)) return false;
  format_ = format;
  width_ = width;
  height_ = height;
  shared_.reset();
  data_.assign(bytes.begin(), bytes.end());  // reuses capacity: no allocation frame to frame
  return true;
}

bool Texture::copy_pixels_from(const Texture& source, int x, int y, int width, int height,
                               int dest_x, int dest_y) {
  if (source.format_ != format_) return false;
  if (!source.has_pixels() || !has_pixels()) return true;
  // Clip the rectangle against the source, then against this texture.
  if (x < 0) width += x, dest_x -= x, x = 0;
  if (y < 0) height += y, dest_y -= y, y = 0;
  if (dest_x < 0) width += dest_x, x -= dest_x, dest_x = 0;
  // A negative start shortens the copy and moves the other side along: dest_y = -3 with y = 0 and
  // height = 10 becomes dest_y = 0, y = 3, height = 7.
  if (dest_y < 0) height += dest_y, y -= dest_y, dest_y = 0;
  width = std::min({width, source.width_ - x, width_ - dest_x});
  height = std::min({height, source.height_ - y, height_ - dest_y});
  if (width <= 0 || height <= 0) return true;
  const int c = channels();
  // The const source picks the read-only data(), so its store stays shared; the call on this
  // texture detaches it before writing.
  const uint8_t* source_bytes = source.data().data();
  uint8_t* bytes = data().data();
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source_bytes + (static_cast<size_t>(y + row) * source.width_ + x) * c;
    uint8_t* to = bytes + (static_cast<size_t>(dest_y + row) * width_ + dest_x) * c;
    std::memcpy(to, from, static_cast<size_t>(width) * c);
  }
  return true;
}

Image Texture::read_pixels() const {
  if (!has_pixels()) return Image();
  Image out;
  out.width = width_;
  out.height = height_;
  const std::span<const uint8_t> bytes = data();
  if (format_ == TextureFormat::rgba8) {
    out.pixels.assign(bytes.begin(), bytes.end());
    return out;
  }
  const size_t n = static_cast<size_t>(width_) * height_;
  out.pixels.resize(n * 4);
  const int c = channels();
  // Expands narrower formats: an rg8 pixel (10, 20) becomes (10, 20, 0, 255).
  for (size_t i = 0; i < n; ++i) {
    out.pixels[i * 4] = bytes[i * c];
    out.pixels[i * 4 + 1] = c > 1 ? bytes[i * c + 1] : 0;
    out.pixels[i * 4 + 2] = 0;
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}

Color Texture::sample(Vec2 uv) const {
  return raster::sample_color(raster::Sampler::of(this), uv.x, uv.y);
}

void Texture::destroy() {
  if (destroyed_) return;
  // Set before freeing; free_storage() is virtual, so a render texture drops its depth values here
  // too.
  destroyed_ = true;
  free_storage();
  end_lifetime();
}

RenderTexture::RenderTexture(int width, int height, bool depth_buffer)
    : Texture(0, 0), depth_buffer_(depth_buffer) {
  // The base was built 0 x 0 and allocated nothing; the real size is only recorded until create()
  // uses it.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

bool RenderTexture::create() {
  if (destroyed_) return false;
  if (created_) return true;
  allocate();
  if (depth_buffer_) depth_.assign(static_cast<size_t>(width_) * height_, 1.0f);
  created_ = true;
  return true;
}

void RenderTexture::free_storage() {
  Texture::free_storage();
  depth_.clear();
  depth_.shrink_to_fit();
  // Lets create() allocate again after release() instead of returning early.
  created_ = false;
}

void RenderTexture::release() { free_storage(); }

std::shared_ptr<Texture> make_texture(Image image, std::string name) {
  auto t = std::make_shared<Texture>(std::move(image));
  t->set_name(std::move(name));
  return t;
}

std::shared_ptr<RenderTexture> make_render_texture(int width, int height, bool depth_buffer) {
  return std::make_shared<RenderTexture>(width, height, depth_buffer);
}

}  // namespace snowy
