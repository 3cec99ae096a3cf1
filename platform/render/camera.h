#pragma once
// Camera: renders the objects of its culling mask into its target texture or the screen.
//
// Camera space: the camera looks along its object's +z, with +y up and +x to the right
// (left-handed, as Mat4::perspective expects). The object's scale does not affect the view.
//
// Viewport coordinates: x 0..1 from the left edge to the right, y 0..1 from the bottom edge to
// the top, z the distance in metres along the view axis (negative behind the camera).
//
// Cameras render in the render phase of each frame (see RenderSystem) when they are enabled on
// an active object, in increasing `depth`.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace snowy {

// What a camera clears before it draws.
enum class ClearFlags {
  solid_color,  // colour to background_color, and depth
  depth_only,   // depth only: draws over what earlier cameras left
  nothing,
};

class Camera : public Component {
 public:
  static constexpr std::string_view kClassName = "Camera";
  // enabled, cullingMask, orthographic, orthographicSize.
  void declare_fields(Fields& fields) override;

  // --- Scene values ----------------------------------------------------------------------------
  bool orthographic = false;
  float field_of_view = 60;             // degrees, vertical (perspective)
  float orthographic_size = 5;          // metres, half the view height (orthographic)
  float near_clip_plane = 0.3f;         // metres
  float far_clip_plane = 1000;          // metres
  float depth = 0;                      // render order: lower renders first, ties in creation order
  uint32_t culling_mask = 0xFFFFFFFFu;  // bit n set: objects on layer n are drawn
  ClearFlags clear_flags = ClearFlags::solid_color;
  Color background_color = Color::black();
  // Where the camera renders: a render texture, or nullptr for the screen. A camera whose
  // target texture was destroyed renders nothing.
  std::shared_ptr<RenderTexture> target_texture;
  // Set by a component that paints every pixel of the camera's target in its before-render
  // notification (a camera background): the frame's clear of the screen waits to see whether it
  // did (RenderSystem::screen_painted). Not a scene value.
  bool painted_whole_before_render = false;

  // --- Derived -------------------------------------------------------------------------------
  // Size of the target in pixels: the target texture, else the World's Screen.
  int pixel_width() const;
  int pixel_height() const;
  float aspect() const;  // pixel_width / pixel_height (1 for an empty target)
  bool renders_layer(int layer) const { return (culling_mask >> (layer & 31)) & 1u; }

  Mat4 camera_to_world_matrix() const;
  Mat4 world_to_camera_matrix() const;
  // Camera space to clip space (clip z -1 at the near plane, 1 at the far plane).
  Mat4 projection_matrix() const { return projection_matrix(aspect()); }
  Mat4 projection_matrix(float aspect) const;

  Vec3 world_to_viewport_point(const Vec3& world) const;
  // Inverse of world_to_viewport_point; z gives the distance along the view axis.
  Vec3 viewport_to_world_point(const Vec3& viewport) const;
  // As the viewport versions, in pixels of the target (x from the left, y from the bottom).
  Vec3 world_to_screen_point(const Vec3& world) const;
  Vec3 screen_to_world_point(const Vec3& screen) const;
};

}  // namespace snowy
