/*
 * Paints the camera's image behind what an AR camera renders. In update(), refresh() puts a new
 * image on the material and works out how it is turned and cropped for the screen; later the
 * render system's before_render signal calls paint(), which writes the pixels into the camera's
 * target. Image version numbers connect the two steps and let each skip work for a picture it has
 * already handled. put_camera_image() also serves BackgroundPlane, which wants the rows the other
 * way up.
 */
#include "platform/ar/camera_background.h"

#include <algorithm>
#include <cstring>

#include "platform/ar/ar_session.h"
#include "platform/ar/background_plane.h"
#include "platform/ar/tracked_image.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/background_rect.h"
#include "platform/render/camera.h"
#include "platform/render/raster_bands.h"
#include "platform/render/render_system.h"

namespace snowy::ar {
namespace {

// A texture of that size and format under the name, the one on the material when it fits.
std::shared_ptr<Texture> texture_for(Material& material, const char* name, int width, int height,
                                     TextureFormat format) {
  std::shared_ptr<Texture> t = material.texture(name);
  if (!t || t->width() != width || t->height() != height || t->format() != format) {
    t = std::make_shared<Texture>(width, height, format);
    t->set_name(std::string("CameraImage") + name);
    material.set_texture(name, t);
  }
  return t;
}

// Row y of the texture comes from source row rows - 1 - y: with 3 rows, source row 2 lands in row
// 0. Both buffers must hold rows × row_bytes bytes.
void copy_rows(Texture& texture, const uint8_t* source, int row_bytes, int rows) {
  std::span<uint8_t> out = texture.data();
  for (int y = 0; y < rows; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * row_bytes,
                source + static_cast<size_t>(rows - 1 - y) * row_bytes, row_bytes);
}

// The plane onto the texture: shared where it lies, or copied with its rows turned upside down.
void put_plane(Material& material, const char* name, const SharedPixels& plane, int width,
               int height, TextureFormat format, bool bottom_row_first) {
  auto t = texture_for(material, name, width, height, format);
  if (!bottom_row_first) {
    t->share_pixels(format, width, height, plane.store());
    return;
  }
  // The formats used here have one byte per channel, so the channel count is also the bytes per
  // pixel: an rg8 plane 320 wide has rows of 640 bytes.
  copy_rows(*t, plane.data(), width * channel_count(format), height);
}

// The check leaves a material that has no such property untouched.
void clear_texture(Material& material, const char* name) {
  if (material.has_texture_property(name)) material.set_texture(name, nullptr);
}

}  // namespace

// An image whose buffers do not match its stated size leaves the material as it was.
void put_camera_image(Material& material, const CameraImage& image, bool bottom_row_first) {
  const int w = image.width, h = image.height;
  if (image.format == CameraFormat::rgba) {
    // The cast comes first so that the product is computed in size_t. A 640 × 480 image must have
    // 1,228,800 bytes.
    if (image.rgba.size() != static_cast<size_t>(w) * h * 4) return;
    put_plane(material, kTextureRgba, image.rgba, w, h, TextureFormat::rgba8, bottom_row_first);
    // Takes away the other format's textures, so a camera that switches format does not leave an
    // old picture beside the new one.
    clear_texture(material, kTextureY);
    clear_texture(material, kTextureCbCr);
    return;
  }
  const int cw = image.chroma_width(), ch = image.chroma_height();
  // Both planes are checked before either is stored, so a new luma plane is not paired with an
  // older chroma plane. Chroma has two bytes per sample.
  if (image.luma.size() != static_cast<size_t>(w) * h ||
      image.chroma.size() != static_cast<size_t>(cw) * ch * 2)
    return;
  put_plane(material, kTextureY, image.luma, w, h, TextureFormat::r8, bottom_row_first);
  put_plane(material, kTextureCbCr, image.chroma, cw, ch, TextureFormat::rg8, bottom_row_first);
  clear_texture(material, kTextureRgba);
}

CameraBackground::CameraBackground()
    : material_(std::make_shared<Material>(Shader::camera_background, "CameraBackground")) {
  // Gives the material a display transform before the first frame arrives.
  material_->set_matrix(kDisplayTransformProperty, geometry_.transform);
}

// The painted picture takes the place of a colour clear, so the camera clears only depth.
// on_disable() undoes both settings, but sets solid_color whatever the flags were before.
void CameraBackground::on_enable() {
  if (Camera* camera = object().get<Camera>()) {
    camera->clear_flags = ClearFlags::depth_only;
    camera->painted_whole_before_render = true;
  }
  // The signal carries the camera about to render, which may belong to another object; paint()
  // sorts those out.
  before_render_ =
      RenderSystem::of(world()).before_render.connect([this](Camera& camera) { paint(camera); });
}

void CameraBackground::on_disable() {
  before_render_.disconnect();
  if (Camera* camera = object().get<Camera>()) {
    camera->clear_flags = ClearFlags::solid_color;
    camera->painted_whole_before_render = false;
  }
}

void CameraBackground::declare_fields(Fields& fields) {
  // The lens the AR camera projects with, and what the tracking measured of it.
  fields.add("focalLength", [this] { return format_field_value(focal_length_); }, {});
  // Without an estimate, the three estimate fields read 0, 0 and false.
  fields.add("focalLengthEstimate",
             [this] { return format_field_value(estimate_ ? estimate_->focal_length : 0.0f); }, {});
  fields.add("focalLengthConfidence",
             [this] { return format_field_value(estimate_ ? estimate_->confidence : 0.0f); }, {});
  fields.add("focalLengthEstimated",
             [this] { return format_field_value(estimate_ && estimate_->in_use); }, {});
}

void CameraBackground::update() { refresh(); }

// A missing or empty image returns early, so the last picture and its geometry stay in use.
void CameraBackground::refresh() {
  const CameraImage* image = acquire_camera_image(world());
  if (!image || image->empty()) return;
  // Only the upload depends on the version. The geometry below is worked out again even for the
  // same image, since the screen may have turned or the provider's focal length changed.
  if (image->version != version_) {
    put_camera_image(*material_, *image);
    version_ = image->version;
  }
  Camera* camera = object().get<Camera>();
  const int w = camera ? camera->pixel_width() : world().screen().width;
  const int h = camera ? camera->pixel_height() : world().screen().height;
  const CameraIntrinsics intrinsics = camera_intrinsics(world(), *image);
  focal_length_ = intrinsics.focal_length;
  const ArSession* session = ArSession::find(world());
  estimate_ =
      session && session->provider ? session->provider->focal_length_estimate() : std::nullopt;
  geometry_ = display_geometry(intrinsics, w, h, world().screen().orientation);
  material_->set_matrix(kDisplayTransformProperty, geometry_.transform);
  // Scene content is projected with the angle the image is shown at, so the two line up.
  if (camera) camera->field_of_view = geometry_.field_of_view;
}

void CameraBackground::paint(Camera& camera) {
  if (&camera.object() != &object() || !is_active_and_enabled()) return;
  if (const RenderSystem* system = RenderSystem::find(world()); system && !system->draws(camera))
    return;  // nobody reads this frame's picture
  uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  if (const std::shared_ptr<RenderTexture>& rt = camera.target_texture) {
    // The painting and copying below assume four bytes per pixel, so a target in another format is
    // left alone.
    if (rt->destroyed() || !rt->create() || rt->format() != TextureFormat::rgba8) return;
    pixels = rt->data().data(), w = rt->width(), h = rt->height();
  } else if (RenderSystem* system = RenderSystem::find(world())) {
    Image& screen = system->screen_image();
    pixels = screen.pixels.data(), w = screen.width, h = screen.height;
    // Every branch below paints each pixel of the screen.
    if (pixels && w > 0 && h > 0) system->screen_painted();
  }
  if (!pixels || w <= 0 || h <= 0) return;
  // Version 0 stands for "nothing taken yet", which is why refresh() stores the version only after
  // it has an image.
  if (version_ == 0) {  // no frame yet: a black background
    raster::clear({pixels, nullptr, w, h}, Color::black(), true, false);
    return;
  }
  const Mat4& transform = geometry_.transform;
  // The image, the target size and the display transform each count as a change. If version 5 is
  // shown for three frames, the first paints into the target, the second fills the cache and
  // copies it, and the third only copies.
  const bool changed = drawn_version_ != version_ || drawn_width_ != w || drawn_height_ != h ||
                       !(drawn_transform_ == transform);
  if (changed) {
    // A new picture: painted straight into the target. The cache is only filled when a frame
    // shows the same picture again, so that a camera delivering a new image every frame pays for
    // one painting and no copies.
    draw_quad({pixels, nullptr, w, h}, transform);
    drawn_version_ = version_, drawn_width_ = w, drawn_height_ = h, drawn_transform_ = transform;
    // The cache may still hold the previous picture, so it must not be copied until it is painted
    // again.
    painted_valid_ = false;
    return;
  }
  if (!painted_valid_) {
    // The buffer is kept while the size stays the same; draw_quad() then overwrites its old
    // contents.
    if (painted_.width != w || painted_.height != h) painted_ = Image(w, h);
    draw_quad({painted_.pixels.data(), nullptr, w, h}, transform);
    painted_valid_ = true;
  }
  const size_t row_bytes = static_cast<size_t>(w) * 4;
  raster::draw_in_bands({pixels, nullptr, w, h}, [&](const raster::Target& band, int) {
    // Each band copies only its own rows, at the same offset in both buffers. For a width of 750,
    // a row has 3000 bytes, and a band starting at row 100 begins at byte 300,000.
    const size_t offset = static_cast<size_t>(band.first_row()) * row_bytes;
    std::memcpy(pixels + offset, painted_.pixels.data() + offset,
                static_cast<size_t>(band.end_row() - band.first_row()) * row_bytes);
  });
}

// A quad covering the clip space, each corner sampling the image point it shows.
void CameraBackground::draw_quad(const raster::Target& target, const Mat4& transform) {
  Mesh quad;
  const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  Vec2 uvs[4];
  for (int i = 0; i < 4; ++i) {
    // Maps clip space -1..1 to viewport 0..1: the corner (-1, 1) becomes (0, 1), the top left.
    const Vec2 image_point =
        viewport_to_image(transform, {(corners[i].x + 1) * 0.5f, (corners[i].y + 1) * 0.5f});
    uvs[i] = {image_point.x, 1 - image_point.y};  // rows top to bottom: v = 1 is the top
  }
  // A rectangle of the target filled row by row; a mesh only where that cannot be.
  raster::CornerUvs corner_uvs;
  // Same corner order as `corners`: bottom left, bottom right, top right, top left. Both ways of
  // filling the target depend on it.
  std::copy(uvs, uvs + 4, corner_uvs.uv);
  // Two triangles that share the diagonal from corner 0 to corner 2 and wind the same way.
  const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
  quad.set_vertices(corners);
  quad.set_uvs(0, uvs);
  quad.set_triangles(triangles);
  // Sized before the bands start, with one rasterizer for each, so that no band shares its
  // rasterizer or sees the vector move while drawing.
  rasterizers_.resize(static_cast<size_t>(raster::band_count(target)));
  raster::draw_in_bands(target, [&](const raster::Target& band, int index) {
    if (raster::draw_background_rect(band, *material_, corner_uvs)) return;
    // The corners are already in clip space, hence the identity matrices.
    rasterizers_[index].draw(band, quad, *material_, Mat4::identity(), Mat4::identity(),
                             raster::Lighting{});
  });
}

}  // namespace snowy::ar
