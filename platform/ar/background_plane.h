#pragma once
// BackgroundPlane: the camera SDK's video background, a quad in front of its camera that shows
// the camera image. Its object is named "BackgroundPlane" (see create_background_plane), a child
// of the AR camera, with a MeshFilter (a quad) and a MeshRenderer whose shared material
// (Shader::camera_background, named "BackgroundPlane") holds the camera image under the same
// texture names as CameraBackground ("_MainTex"; or "_textureY" and "_textureCbCr"), but, as
// this SDK keeps its frames, with rows stored bottom to top: texture v = 0 is the image's top
// edge and u = 0 its left edge.
//
// Every frame (update) it takes the frame source's image, and sizes and orients the quad so that
// it shows the image turned to the screen as the camera background does: the whole image, so
// the plane overhangs the screen where the image is cropped (a plane overhanging to viewport
// x = 1.2 has 1/1.4 of its width on screen). Its distance from the camera is `distance`.

#include <memory>
#include <string_view>

#include "platform/ar/camera_frame.h"
#include "platform/ar/display_transform.h"
#include "platform/core/component.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace snowy::ar {

class BackgroundPlane : public Component {
 public:
  static constexpr std::string_view kClassName = "BackgroundPlane";

  float distance = 50;  // metres in front of the camera (inside its far plane)

  // Every frame: takes the frame onto the renderer's shared material and lays out the quad.
  void update() override;
  // Takes the current frame now (update() does this every frame); for tests between frames.
  void refresh();

  const DisplayGeometry& geometry() const { return geometry_; }

 private:
  DisplayGeometry geometry_;
  uint64_t version_ = 0;
};

}  // namespace snowy::ar
