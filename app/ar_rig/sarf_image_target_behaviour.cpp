/*
 * Turns the polled state of a bound tracked image into found and lost events, and shows the
 * sheet's content on a first find. Until a tracked image is bound from outside, the per-frame step
 * does nothing. The first-find step runs as a listener inside that per-frame step, so it relies on
 * the stored state being updated last.
 */
#include "app/ar_rig/sarf_image_target_behaviour.h"

#include "platform/ar/tracked_image_manager.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace SARF {

void SARF_ImageTargetBehaviour::awake() {
  if (snowy::GameObject* child = object().child("Image")) image = child->get<snowy::Renderer>();
  target = object().child("target");
}

void SARF_ImageTargetBehaviour::on_enable() { write_max_moving_images(); }

void SARF_ImageTargetBehaviour::on_disable() { write_max_moving_images(); }

void SARF_ImageTargetBehaviour::write_max_moving_images() {
  auto* manager = world().find_first<snowy::ar::TrackedImageManager>();
  if (!manager) return;
  // Recounted from the scene on each call, so three behaviours found give a limit of 3.
  manager->max_number_of_moving_images =
      static_cast<int>(world().find_all<SARF_ImageTargetBehaviour>().size());
}

void SARF_ImageTargetBehaviour::start() {
  if (RunningInEditor) return;
  if (snowy::Renderer* renderer = image.get()) renderer->set_enabled(false);
  if (snowy::GameObject* content = target.get()) content->set_active(false);
  FindEvent.add_listener([this] { FirstFound(); });
}

void SARF_ImageTargetBehaviour::FirstFound() {
  // lastState still holds the state before this change: 0 means the sheet was never found.
  if (lastState != 0) return;
  snowy::ar::TrackedImage* tracked = myARTrackedImage.get();
  if (!tracked) return;
  // The local pose now counts from the tracked image; keeping the world pose would preserve the
  // old placement instead.
  object().set_parent(&tracked->object(), /*keep_world_pose=*/false);
  if (snowy::GameObject* content = target.get()) content->set_active(true);
}

void SARF_ImageTargetBehaviour::update() {
  snowy::ar::TrackedImage* tracked = myARTrackedImage.get();
  if (!tracked) return;
  const int state = tracked->state_code();
  // Only changes raise events: states 0, 2, 2, 1 give one find and one loss.
  if (state == lastState) return;
  if (state == static_cast<int>(TrackState::Find)) {
    FindEvent.invoke();
    RecognitionChanged.invoke(Recognition{true, ""});
  } else if (state == static_cast<int>(TrackState::Lost)) {
    FindLost.invoke();
    RecognitionChanged.invoke(Recognition{false, kTrackingLimited});
  }
  // Stored after the listeners ran, because FirstFound needs the old value: on 0 to 2 it sees 0
  // and goes on, on 1 to 2 it sees 1 and returns.
  lastState = state;
}

void SARF_ImageTargetBehaviour::on_application_quit() {
  if (snowy::Renderer* renderer = image.get()) renderer->set_enabled(true);
}

// The events FindEvent and FindLost have no text form.
void SARF_ImageTargetBehaviour::declare_fields(snowy::Fields& fields) {
  fields.add("imageTarget", imageTarget);
  fields.add("image", image);
  fields.add("target", target);
  fields.add("myARTrackedImage", myARTrackedImage);
  fields.add("lastState", lastState);
}

}  // namespace SARF
