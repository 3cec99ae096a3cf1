#pragma once
// SARF_ImageTargetBehaviour: one per printed sheet. It owns the sheet's content (its child
// "target"), hides it until the sheet is first seen, polls the tracking state of its tracked
// image every frame, raises FindEvent or FindLost when the state changes, and on the first
// detection moves itself under the tracked image so that the content follows the sheet.
//
// Its object must have two children: "Image" (a renderer showing the sheet's picture while the
// scene is edited; switched off at run time) and "target" (the content).

#include <memory>

#include "app/ar_rig/recognition.h"
#include "app/ar_rig/track_state.h"
#include "platform/ar/tracked_image.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace SARF {

class SARF_ImageTargetBehaviour : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SARF_ImageTargetBehaviour";
  // --- Scene values ----------------------------------------------------------------------------
  // The sheet's reference picture; its name equals the reference image name.
  std::shared_ptr<snowy::Texture> imageTarget;
  snowy::Event<> FindEvent;  // the state changed to tracking (2)
  snowy::Event<> FindLost;   // the state changed to limited (1)
  // Raised right after FindEvent (recognised) and FindLost (not, with the reason).
  snowy::Event<const Recognition&> RecognitionChanged;
  // The platform's scene-editor flag; always false on a device and in the simulator.
  bool RunningInEditor = false;

  // --- State -----------------------------------------------------------------------------------
  snowy::Ref<snowy::Renderer> image;                     // the renderer of the child "Image"
  snowy::Ref<snowy::GameObject> target;                  // the child "target"
  snowy::Ref<snowy::ar::TrackedImage> myARTrackedImage;  // bound by the manager
  int lastState = 0;  // the state seen at the end of the last per-frame step

  // --- Hooks -----------------------------------------------------------------------------------
  // When the object is created: finds "Image" and "target".
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;
  void awake() override;
  // Enabled or disabled: writes the number of behaviours in the scene into the tracked-image
  // manager's maximum number of moving images.
  void on_enable() override;
  void on_disable() override;
  // When the scene starts (not in the editor): hides "Image" and "target" and listens to
  // FindEvent with the first-found step.
  void start() override;
  // Every frame: raises FindEvent or FindLost on a change of the tracked image's state.
  void update() override;
  // When the application quits: switches the "Image" renderer on again.
  void on_application_quit() override;

  // Listener of FindEvent: on the first detection (lastState 0), moves this object under the
  // tracked image's object, keeping its local values, and activates "target".
  void FirstFound();

 private:
  void write_max_moving_images();
};

}  // namespace SARF
