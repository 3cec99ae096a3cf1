/*
 * Binds each newly added tracked image to the behaviours whose reference picture carries its name.
 * The manager component is looked up on awake, and its change notifications are followed only
 * between enable and disable. After binding, the behaviours poll the image's state themselves.
 */
#include "app/ar_rig/sarf_image_target_manager.h"

#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace SARF {

void SARF_ImageTargetManager::awake() {
  ImgTrackedManager = object().get<snowy::ar::TrackedImageManager>();
}

void SARF_ImageTargetManager::on_enable() {
  // Without a manager on this object no subscription is made, and no sheet gets bound.
  if (snowy::ar::TrackedImageManager* manager = ImgTrackedManager.get())
    subscription_ = manager->tracked_images_changed.connect(
        [this](const snowy::ar::TrackedImagesChanged& changes) {
          OnTrackedImagesChanged(changes);
        });
}

void SARF_ImageTargetManager::on_disable() { subscription_.disconnect(); }

void SARF_ImageTargetManager::OnTrackedImagesChanged(
    const snowy::ar::TrackedImagesChanged& changes) {
  if (changes.added.empty()) return;
  for (snowy::ar::TrackedImage* added : changes.added) {
    // A fresh search for every added image: behaviours may have come or gone meanwhile.
    for (SARF_ImageTargetBehaviour* behaviour : world().find_all<SARF_ImageTargetBehaviour>()) {
      if (!behaviour->imageTarget) continue;  // cannot match any sheet
      // Every behaviour with this name is bound, and a later image of the same name replaces the
      // earlier binding.
      if (behaviour->imageTarget->name() == added->reference_image_name())
        behaviour->myARTrackedImage = added;
    }
  }
}

void SARF_ImageTargetManager::declare_fields(snowy::Fields& fields) {
  fields.add("ImgTrackedManager", ImgTrackedManager);
}

}  // namespace SARF
