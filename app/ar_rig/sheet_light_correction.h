#pragma once
// SheetLightCorrection: puts the colouring texture into plain white light before anything reads
// it. It sits on the render-to-texture camera's object. A probe beside the region mesh (a mesh
// over the colouring area and a band of the sheet around it, drawn from the camera image with
// the region's own material, on a layer of its own) is rendered small by a probe camera just
// before the capture camera; right after the capture camera has drawn, the light that the probe
// shows on the sheet's paper and print is divided out of the colouring texture
// (platform/ar/print_light_correction.h). The train, the preview and the saved picture all read
// that texture, so they all get the corrected colours.
//
// The probe takes its texture coordinates from the region mesh: the camera image sees the
// sheet's plane through one projective map, which the region's four corners give.

#include <memory>
#include <vector>

#include "platform/ar/print_light_correction.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace snowy {
class Camera;
class GameObject;
class Mesh;
}  // namespace snowy

class SheetLightCorrection : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SheetLightCorrection";
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values ----------------------------------------------------------------------------
  bool CorrectLight = true;                  // off: the texture shows the camera's light as it is
  snowy::Ref<snowy::GameObject> Region;      // the region mesh's object (RegionCapture)
  snowy::Ref<snowy::GameObject> LightProbe;  // the probe mesh's object, in the region's space
  snowy::Ref<snowy::Camera> ProbeCamera;     // renders the probe into its own texture
  // The print as the probe shows it in plain white light, at the probe camera's texture size.
  std::shared_ptr<const snowy::ar::PrintReference> Print;

  // --- State -----------------------------------------------------------------------------------
  snowy::ar::PrintLight Light;  // the light divided out last, not valid when none was

  void start() override;
  // The probe camera follows the capture camera: it renders only while the capture does.
  void update() override;

 private:
  void update_probe_uvs();
  void correct(snowy::Camera& camera);

  std::vector<snowy::Vec3> probe_vertices_;  // copied once
  std::vector<snowy::Vec2> probe_uvs_;
  int corners_[4] = {-1, -1, -1, -1};  // region vertices at its four corners
  snowy::Connection before_render_, after_render_;
};
