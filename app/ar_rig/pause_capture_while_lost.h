#pragma once
// PauseCaptureWhileLost: keeps the colours the train wore when its sheet was last tracked well.
// When the sheet's tracking becomes limited it switches the capture camera off, so that the
// train does not wear whatever lies where the sheet was; when the sheet is tracked again it
// switches the camera back on, but only if the loss switched it off (a photo's picture stays).

#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace snowy {
class Camera;
}

class PauseCaptureWhileLost : public snowy::Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  snowy::Ref<SARF::SARF_ImageTargetBehaviour> sheet;  // whose found and lost events it follows
  snowy::Ref<snowy::Camera> capture;                  // the render-to-texture camera

  static constexpr std::string_view kClassName = "PauseCaptureWhileLost";
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // Before the first frame: follows the sheet's events for this component's life.
  void start() override;

  bool paused() const { return paused_; }  // the camera is off because of a loss

 private:
  void on_lost();
  void on_found();

  bool paused_ = false;
};
