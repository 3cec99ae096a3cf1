#pragma once
// RenderSystem: draws a World's cameras in its render phase.
//
// A World renders only once it has a render system (World::add_system<RenderSystem>, or
// install_render_system / RenderSystem::of, which make it when missing). In each render phase the
// system sizes the screen image to the World's Screen and clears it to black (left out where the
// first camera covers the screen itself: its own clear of the colour, or a listener painting every
// pixel, Camera::painted_whole_before_render), then, for each camera
// enabled on an active object, in increasing depth (ties in creation order): raises before_render
// with the camera, clears the camera's target as its clear flags say, and draws every enabled
// renderer on an active object whose layer is in the camera's culling mask, by material render
// queue, then creation order.
//
// Only what something reads is drawn: a device without a window (the simulator) turns the screen
// off for frames whose picture nobody reads (set_screen_read); then the cameras that render to
// the screen are skipped, screen_image() keeps the last picture drawn, and the before-render
// notification still goes out for every camera, so that components keep their per-render state
// (the region capture's coordinates, the background's image). Cameras with a target texture
// always draw: materials and captures read their textures in later frames.
//
// Each camera's picture is drawn in horizontal bands on the shared worker pool (raster_bands.h),
// the same bytes for any number of threads.
//
// Ownership: a World system; it joins the World's render phase and dies with the World, after
// the World's objects. Requires: the main thread.

#include <memory>
#include <string>

#include "platform/core/event.h"
#include "platform/render/camera.h"
#include "platform/render/image.h"
#include "platform/render/rasterizer.h"

namespace snowy {

class World;
class Renderer;

class RenderSystem {
 public:
  explicit RenderSystem(World& world);
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;
  ~RenderSystem();

  // The World's render system, made on first use.
  static RenderSystem& of(World& world);
  // The World's render system, or nullptr when it has none.
  static RenderSystem* find(const World& world);

  // Raised for each camera just before it renders, in render order; listeners run on the main
  // thread inside the render phase and may change the camera, meshes and materials.
  Event<Camera&> before_render;
  // Raised for each camera that drew this render phase, right after it drew into its target;
  // listeners may read and change that target's pixels (a correction of a rendered texture).
  Event<Camera&> after_render;

  // The picture on the device's screen: what the cameras without a target texture drew this
  // frame (the GUI pass and the UI may draw over it afterwards). Rows top to bottom.
  Image& screen_image() { return screen_; }
  const Image& screen_image() const { return screen_; }

  // The light of the standard shader.
  raster::Lighting lighting;
  // Anti-aliasing of the screen's 3D scene (raster::smooth_geometry_edges) after its cameras drew.
  bool smooth_edges = true;

  // Whether the render phases from now on draw the cameras that render to the screen (on by
  // default: a window shows every frame).
  void set_screen_read(bool read) { screen_read_ = read; }
  bool screen_read() const { return screen_read_; }
  // True when the render phase draws the camera: before-render listeners that paint into the
  // camera's target skip their work otherwise.
  bool draws(const Camera& camera) const { return camera.target_texture || screen_read_; }

  // Said by a before-render listener that has painted every pixel of the screen this frame (a
  // camera background): the frame's clear of the screen to black is then left out.
  void screen_painted() { screen_clear_pending_ = false; }

  // One render phase (see the file comment); called in the World's render phase.
  void render_frame();
  // Renders one camera now into its target (the screen image when it has none), without
  // raising before_render.
  void render_camera(Camera& camera);
  // Renders the camera into a picture of its own of the given size, leaving its target alone;
  // for screenshots of any camera. Does not raise before_render.
  Image render_camera_to_image(Camera& camera, int width, int height);

 private:
  // Clears the target as the flags say and draws the camera's renderers, in bands.
  void draw_scene(Camera& camera, const raster::Target& target, float aspect,
                  ClearFlags clear_flags);

  struct Draw {
    const Mesh* mesh;
    const Material* material;
    Mat4 model;
  };

  World& world_;
  Image screen_;
  std::vector<float> screen_depth_;
  std::vector<raster::Rasterizer> rasterizers_;  // one per draw of a camera
  std::vector<Renderer*> draw_list_;             // per-camera scratch
  std::vector<Draw> draws_;                      // per-camera scratch
  Connection render_hook_;
  bool screen_read_ = true;
  bool screen_depth_fresh_ = true;     // cleared since this frame's render phase began
  bool screen_clear_pending_ = false;  // the frame's clear of the screen's colour, not done yet
  void clear_screen();
};

// The World's render system, made when it has none (idempotent).
RenderSystem& install_render_system(World& world);

// The screen image of the last render phase; an empty Image when the World renders nothing.
Image screenshot(const World& world);

// Writes the picture as a PNG file (replacing it); an error text, or "" on success.
std::string write_png_file(const Image& image, const std::string& path);

}  // namespace snowy
