/*
 * Follows two events of the sheet: its loss switches the capture camera off, its return switches
 * it on again. paused_ links the two handlers by recording that the loss did the switching.
 */
#include "app/ar_rig/pause_capture_while_lost.h"

#include "platform/core/fields.h"
#include "platform/render/camera.h"

void PauseCaptureWhileLost::declare_fields(snowy::Fields& fields) {
  fields.add("sheet", sheet);
  fields.add("capture", capture);
}

void PauseCaptureWhileLost::start() {
  SARF::SARF_ImageTargetBehaviour* target = sheet.get();
  if (!target) return;
  listen(target->FindLost, [this] { on_lost(); });
  listen(target->FindEvent, [this] { on_found(); });
}

void PauseCaptureWhileLost::on_lost() {
  snowy::Camera* camera = capture.get();
  // A second loss in a row stops here and leaves paused_ set.
  if (!camera || !camera->enabled()) return;
  camera->set_enabled(false);
  paused_ = true;
}

void PauseCaptureWhileLost::on_found() {
  if (snowy::Camera* camera = capture.get(); camera && paused_) camera->set_enabled(true);
  paused_ = false;
}
