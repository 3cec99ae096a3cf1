#pragma once
// CameraBackground: shows the live camera image behind the AR camera's scene and keeps it on a
// material that other components can read (the region capture copies its textures).
//
// It sits on the AR camera object (named "ARCamera", with a Camera; see create_ar_camera).
//
// The material (Shader::camera_background, named "CameraBackground") holds the frame of the
// World's frame source (ArSession), rows top to bottom as the camera delivers them (so texture
// v = 1 is the image's top edge):
//   RGBA frames: kTextureRgba    "_MainTex"     rgba8, W x H
//   YUV frames:  kTextureY       "_textureY"    r8,    W x H          (luminance)
//                kTextureCbCr    "_textureCbCr" rg8,   ceil(W/2) x ceil(H/2) (Cb, Cr)
// BT.601 full range (camera_frame.h). The textures of the other format read null. The textures
// share the frame's pixel stores (no copy; see SharedPixels): a reader of a texture sees the frame
// it was given until the next refresh, whatever the source writes meanwhile. The texture objects
// stay the same from frame to frame (each shows the new frame's store); they are replaced by new
// ones when the frame's size or format changes. Before the first frame the material has no
// textures. The matrix kDisplayTransformProperty ("_DisplayTransform", display_transform.h) is
// set on the material every frame.
//
// Every frame (update) it also sets its Camera's vertical field of view from the display geometry
// so the camera's projection matches the image. The Camera clears only depth while the background
// is enabled (the background paints the colour): on_enable sets ClearFlags::depth_only and
// on_disable restores ClearFlags::solid_color. The image is painted into the camera's target in
// the camera's before-render notification: painted anew when the frame, the transform or the
// target size changes, else copied from a picture cached once the same frame shows again.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ar/camera_frame.h"
#include "platform/ar/display_transform.h"
#include "platform/ar/image_tracking_provider.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/rasterizer.h"

namespace snowy {
class Camera;
}

namespace snowy::ar {

constexpr const char* kTextureRgba = "_MainTex";
constexpr const char* kTextureY = "_textureY";
constexpr const char* kTextureCbCr = "_textureCbCr";

class CameraBackground : public Component {
 public:
  static constexpr std::string_view kClassName = "CameraBackground";

  CameraBackground();

  // The "material" property: the background material (never null).
  const std::shared_ptr<Material>& material() const { return material_; }
  // The display geometry of the last frame (identity transform before the first).
  const DisplayGeometry& geometry() const { return geometry_; }
  // The version of the camera image now on the material (0 before the first frame).
  uint64_t frame_version() const { return version_; }
  // The focal length (pixels of the camera image) the field of view was set from, and what the
  // tracking measured of the lens (none where it measures nothing). Fields "focalLength",
  // "focalLengthEstimate", "focalLengthConfidence" and "focalLengthEstimated" (read-only).
  float focal_length() const { return focal_length_; }
  const std::optional<FocalLengthEstimate>& focal_length_estimate() const { return estimate_; }
  void declare_fields(Fields& fields) override;

  // --- Hooks -----------------------------------------------------------------------------------
  // Subscribes the painting to the World's before-render notification; clears depth only.
  void on_enable() override;
  void on_disable() override;
  // Every frame: takes the frame source's image onto the material, sets the display transform
  // and the camera's field of view.
  void update() override;

  // Takes the current frame now (update() does this every frame); for tests between frames.
  void refresh();

 private:
  void paint(Camera& camera);

  std::shared_ptr<Material> material_;
  DisplayGeometry geometry_;
  uint64_t version_ = 0;
  float focal_length_ = 0;
  std::optional<FocalLengthEstimate> estimate_;
  Connection before_render_;
  void draw_quad(const raster::Target& target, const Mat4& transform);

  // What the last paint showed, and a copy of it (valid once a frame repeats it) reused while
  // nothing changes.
  uint64_t drawn_version_ = 0;
  int drawn_width_ = 0, drawn_height_ = 0;
  Mat4 drawn_transform_;
  Image painted_;
  bool painted_valid_ = false;
  std::vector<raster::Rasterizer> rasterizers_;  // one per band
};

// Puts a camera image onto a material under the texture names above, making new textures when
// the size or format differs from those on it; the textures share the image's stores.
// `bottom_row_first` stores rows bottom to top (texture v = 1 is the image's bottom edge), as the
// camera SDK's background plane does: a copy, turned.
void put_camera_image(Material& material, const CameraImage& image, bool bottom_row_first = false);

}  // namespace snowy::ar
