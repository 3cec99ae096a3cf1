#pragma once
// RegionCapture: turns the coloured area of a printed sheet, as the camera sees it, into a flat
// texture. It sits on the region mesh (a mesh covering the sheet's colouring area, inside the
// sheet's target content). Just before the AR camera renders, every vertex of the region mesh is
// projected into the AR camera's view and that position, converted to camera-image coordinates,
// becomes the vertex's texture coordinate. The region mesh is drawn with a copy of the
// camera-background material, so a camera that looks at the region squarely (the
// RenderTextureCamera under it) sees the sheet's colouring area rectified.
//
// The camera image comes from one of three sources, chosen by the scene values:
// - the AR framework's camera-background component, whose material is the background material
//   (UseCustomBackgroundMaterial): the one the scene hands over in camera_background, else the
//   scene's first one, found at run time by its full type name;
// - the camera SDK's background plane, the object "BackgroundPlane" (UseBackgroundPlane);
// - a fixed texture (VideoBackgroundTexure).
//
// Viewport coordinates: x 0..1 left to right, y 0..1 bottom to top, as the AR camera sees them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"

namespace snowy {
namespace ar {
class CameraBackground;
}
class Camera;
class GameObject;
class Material;
class Mesh;
class Texture;
}  // namespace snowy

class RegionCapture : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "RegionCapture";
  // The 4x4 matrix that the framework keeps on its background material to orient the image.
  static constexpr const char* kDisplayTransformProperty = "_DisplayTransform";

  RegionCapture();
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values and state ------------------------------------------------------------------
  bool UseCustomBackgroundMaterial = false;
  std::shared_ptr<snowy::Material>
      CustomBackgroundMaterial;                            // the background whose textures we use
  std::shared_ptr<snowy::Material> RegionCaptureMaterial;  // what the region mesh is drawn with
  bool UseBackgroundPlane = true;
  snowy::Ref<snowy::GameObject> BackgroundPlane;
  std::shared_ptr<snowy::Texture> VideoBackgroundTexure;  // a fixed image instead of a live one
  snowy::Event<> OutOfBounds;                             // the region has left the camera image
  snowy::Event<> ReturnInBounds;  // the region is wholly inside the camera image again
  bool PlaneIsOutOfBounds = false;
  bool OutOfBounds_State = false;
  bool ResetBackgroundTextures = false;
  bool Check_OutOfBounds = false;
  bool HideFromARCamera = false;
  bool FlipX = false;
  bool FlipY = false;
  bool Rotate90 = false;
  snowy::Ref<snowy::Camera> ARCamera;
  // The AR camera's background, handed over by the scene (see the top of this file).
  snowy::Ref<snowy::ar::CameraBackground> camera_background;
  std::shared_ptr<snowy::Mesh> RegionMesh;
  std::vector<snowy::Vec3> vertices;  // region mesh vertices, object space, copied once
  std::vector<snowy::Vec2> uvs;       // written every render
  std::vector<snowy::Vec2> uvs_tmp;   // scratch of the coordinate swap
  float KX = 1;                       // viewport-to-image scale about the centre
  float KY = 1;
  int32_t tex_counter = 0;  // textures found on the background material by GetYUVTextures
  // How far the capture's corners (the region mesh's outermost vertices, projected through the
  // pose as the texture coordinates are) lie from where the detected sheet puts them in the
  // camera image, in the image's pixels: the largest of the corners, after every render; -1 while
  // unknown (the sheet not seen in an image, as with scripted tracking).
  float CaptureCornerError = -1;
  // False while that error is above kCaptureTolerance pixels (the capture is shifted or
  // stretched against the sheet); each change is logged.
  bool CaptureLinesUp = true;
  static constexpr float kCaptureTolerance = 1;

  // The platform's scene-editor flag: in the editor the framework's background is not used.
  // Always false on a device and in the simulator.
  bool RunningInEditor = false;

  // --- Hooks -----------------------------------------------------------------------------------
  // Once before the first frame of this component: starts the start-up task.
  void start() override;
  // While enabled, RCPreRender follows the before-render notification of every camera.
  void on_enable() override;
  void on_disable() override;
  // Losing focus marks the background textures for a reset when focus returns.
  void on_application_focus(bool focused) override;

  // --- Operations ------------------------------------------------------------------------------
  snowy::Task StartUp();
  snowy::Task Initialize();
  snowy::Task Check_StateLoop();
  snowy::Task ResetYUVTextures();
  void GetYUVTextures();
  void RCPreRender(snowy::Camera& camera);
  // Rewrites the region mesh's texture coordinates from ARCamera's current view; allocates
  // nothing once Initialize has sized the arrays.
  void MeshUpdate();
  void FindBackgroundPlaneBounds(snowy::GameObject& plane);
  void On_OutOfBounds();

  // The framework-background flag: set at start when the framework's camera background exists.
  bool uses_framework_background() const { return framework_background_; }

 private:
  // The message of a pass of Initialize; "" when the pass found everything it looked at.
  std::string initialize_pass();
  void find_framework_background();
  void log_error(const std::string& text) const;
  void check_alignment(const snowy::Mat4& to_clip);
  const std::vector<size_t>& corner_vertices();

  bool framework_background_ = false;
  snowy::Connection pre_render_;
  std::vector<size_t> corner_vertices_;  // indices into `vertices`, found once
};
