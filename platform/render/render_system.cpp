/*
 * Draws a World's cameras each time its render phase fires. render_frame orders the cameras and
 * notifies listeners, render_camera picks and checks the target, and draw_scene gathers the
 * renderers and rasterizes them band by band. Two flags carry postponed work between these steps:
 * screen_clear_pending_ for the screen's colour and screen_depth_fresh_ for its depth, so each
 * buffer is filled only when no camera does it anyway. The draw lists and rasterizers are members
 * reused by every camera, so one draw_scene must finish before the next begins.
 */
#include "platform/render/render_system.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/edge_smoothing.h"
#include "platform/render/png.h"
#include "platform/render/raster_bands.h"
#include "platform/render/renderer.h"

namespace snowy {

RenderSystem::RenderSystem(World& world)
    : world_(world), render_hook_(world.on(Phase::render, [this] { render_frame(); })) {}

RenderSystem::~RenderSystem() = default;

RenderSystem* RenderSystem::find(const World& world) { return world.system<RenderSystem>(); }

RenderSystem& RenderSystem::of(World& world) { return world.add_system<RenderSystem>(); }

RenderSystem& install_render_system(World& world) { return world.add_system<RenderSystem>(); }

void RenderSystem::render_frame() {
  if (screen_read_) {
    const Screen& s = world_.screen();
    const int w = std::max(s.width, 0), h = std::max(s.height, 0);
    if (screen_.width != w || screen_.height != h) {
      // A new size gives an image that is already opaque black, so no clear is left pending; at an
      // unchanged size the last frame's pixels are still there.
      screen_ = Image(w, h, {0, 0, 0, 255});
    } else {
      // Cleared once it is clear that nothing paints every pixel first (screen_painted).
      screen_clear_pending_ = true;
    }
    // The depth starts the frame cleared; the first screen camera that clears its depth anyway
    // (as most do) spares filling it twice.
    screen_depth_.resize(static_cast<size_t>(w) * h);
    // resize() keeps old depths, so the buffer counts as stale until a screen camera clears it in
    // render_camera or draw_scene.
    screen_depth_fresh_ = false;
  }

  std::vector<Camera*> cameras = world_.find_all<Camera>();
  std::erase_if(cameras, [](Camera* c) { return !c->enabled(); });
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  // Stays false when only texture cameras drew; smoothing then would process a kept picture a
  // second time.
  bool screen_drawn = false;
  for (Camera* camera : cameras) {
    // An earlier camera's listeners may have switched this one off.
    if (!camera->is_active_and_enabled()) continue;
    // The frame's clear comes before the notification unless this camera covers the screen
    // itself: its own clear of the colour, or a listener painting every pixel.
    if (screen_clear_pending_ &&
        (camera->target_texture || !draws(*camera) ||
         !(camera->painted_whole_before_render || camera->clear_flags == ClearFlags::solid_color)))
      clear_screen();
    // Raised even for cameras that will not be drawn. The conditions are tested again afterwards
    // because a listener may disable the camera or change its target.
    before_render.invoke(*camera);
    if (!camera->is_active_and_enabled() || !draws(*camera)) continue;
    render_camera(*camera);
    screen_drawn = screen_drawn || !camera->target_texture;
    after_render.invoke(*camera);
  }
  // Reached with the flag still set when no camera took care of the screen, for example in a World
  // without cameras; the old picture must not remain.
  if (screen_clear_pending_) clear_screen();
  // The scene's edges smoothed once the screen's cameras are done (the UI comes after).
  if (screen_drawn && smooth_edges)
    raster::smooth_geometry_edges(screen_.pixels, screen_depth_, screen_.width, screen_.height);
}

void RenderSystem::clear_screen() {
  screen_clear_pending_ = false;
  raster::draw_in_bands(
      {screen_.pixels.data(), nullptr, screen_.width, screen_.height},
      [](const raster::Target& band, int) { raster::clear(band, Color::black(), true, false); });
}

void RenderSystem::render_camera(Camera& camera) {
  raster::Target target;
  if (const std::shared_ptr<RenderTexture>& rt = camera.target_texture) {
    if (rt->destroyed() || !rt->create()) return;
    const size_t pixels = static_cast<size_t>(rt->width()) * rt->height();
    // The rasterizer writes four bytes per pixel without knowing the buffer's length, so a 64 x 32
    // texture must hold exactly 8192 bytes.
    if (rt->format() != TextureFormat::rgba8 || rt->data().size() != pixels * 4) return;
    target.color = rt->data().data();
    // Without a matching depth buffer the camera still draws, untested, so later draws cover
    // earlier ones.
    target.depth =
        rt->has_depth_buffer() && rt->depth().size() == pixels ? rt->depth().data() : nullptr;
    target.width = rt->width();
    target.height = rt->height();
  } else {
    // A camera that clears the colour itself spares the frame's clear.
    if (screen_clear_pending_ && camera.clear_flags != ClearFlags::solid_color) clear_screen();
    // For a solid colour camera the flag is dropped without a clear, since draw_scene fills every
    // band with the background.
    screen_clear_pending_ = false;
    target = {screen_.pixels.data(), screen_depth_.data(), screen_.width, screen_.height};
    if (screen_depth_.size() != static_cast<size_t>(screen_.width) * screen_.height) {
      screen_depth_.assign(static_cast<size_t>(screen_.width) * screen_.height, 1.0f);
      screen_depth_fresh_ = true;
    }
    target.depth = screen_depth_.data();
    // Other clear flags make draw_scene clear the depth. Once it is fresh, a later camera that
    // clears nothing keeps the depths of the cameras before it.
    if (camera.clear_flags == ClearFlags::nothing && !screen_depth_fresh_)
      raster::clear(target, Color::black(), false, true);  // the frame's clear, not done yet
    screen_depth_fresh_ = true;
  }
  if (target.width <= 0 || target.height <= 0) return;
  draw_scene(camera, target, camera.aspect(), camera.clear_flags);
}

Image RenderSystem::render_camera_to_image(Camera& camera, int width, int height) {
  if (width <= 0 || height <= 0) return Image();
  Image image(width, height, camera.background_color.to_rgba());
  std::vector<float> depth(static_cast<size_t>(width) * height, 1.0f);
  // Colour and depth were filled above, hence no clearing here. The aspect comes from the
  // requested size: 200 x 100 gives 2.0, whatever the camera's own target is.
  draw_scene(camera, {image.pixels.data(), depth.data(), width, height},
             static_cast<float>(width) / static_cast<float>(height), ClearFlags::nothing);
  return image;
}

void RenderSystem::draw_scene(Camera& camera, const raster::Target& target, float aspect,
                              ClearFlags clear_flags) {
  const Mat4 view_projection = camera.projection_matrix(aspect) * camera.world_to_camera_matrix();
  draw_list_.clear();
  for (Renderer* r : world_.find_all<Renderer>()) {
    if (!r->is_active_and_enabled() || !camera.renders_layer(r->object().layer())) continue;
    if (!r->render_mesh() || !r->shared_material()) continue;
    draw_list_.push_back(r);
  }
  // Lower queues draw first; stability keeps equal queues in the order collected, which decides
  // how light materials layer.
  std::stable_sort(draw_list_.begin(), draw_list_.end(), [](const Renderer* a, const Renderer* b) {
    return a->shared_material()->render_queue() < b->shared_material()->render_queue();
  });
  // What the bands read, gathered on this thread: the bands touch no object.
  draws_.clear();
  for (Renderer* r : draw_list_)
    draws_.push_back({r->render_mesh(), r->shared_material().get(), r->object().local_to_world()});
  const Color background = camera.background_color;
  // Each draw's vertices once, then every band from them.
  if (rasterizers_.size() < draws_.size()) rasterizers_.resize(draws_.size());
  // Each draw has its own rasterizer because all the prepared vertices must exist together while
  // the bands read them. The vector never shrinks, so vertex storage is reused.
  for (size_t i = 0; i < draws_.size(); ++i)
    rasterizers_[i].prepare(target, *draws_[i].mesh, *draws_[i].material, draws_[i].model,
                            view_projection, lighting);
  // Each band clears itself and then draws in list order, so a pixel sees the same sequence
  // however the bands are scheduled.
  raster::draw_in_bands(target, [&](const raster::Target& band, int) {
    raster::clear(band, background, clear_flags == ClearFlags::solid_color,
                  clear_flags != ClearFlags::nothing);
    for (size_t i = 0; i < draws_.size(); ++i)
      rasterizers_[i].draw_prepared(band, *draws_[i].mesh, *draws_[i].material, lighting);
  });
}

Image screenshot(const World& world) {
  const RenderSystem* system = RenderSystem::find(world);
  return system ? system->screen_image() : Image();
}

std::string write_png_file(const Image& image, const std::string& path) {
  std::vector<uint8_t> png = encode_png(image);
  // Checked before the file is opened, so an empty picture does not truncate an existing file.
  if (png.empty()) return "cannot encode an empty picture";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot open " + path + " for writing";
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing flushes buffered bytes, so a write failure such as a full disk may show only in the
  // test after it.
  out.close();
  if (!out) return "cannot write " + path;
  return {};
}

}  // namespace snowy
