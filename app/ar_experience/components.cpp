/*
 * Hands the five component classes of the AR experience to the registry in one call; a further
 * class must be included and added here to be registered with them.
 */
#include "app/ar_experience/components.h"

#include "app/ar_experience/arui_interface.h"
#include "app/ar_experience/character_animation_controller.h"
#include "app/ar_experience/detach_from_ar_zone.h"
#include "app/ar_experience/scale_and_rotate.h"
#include "app/ar_experience/wheel_rotation.h"
#include "platform/core/component_registry.h"

void register_ar_experience_components(snowy::ComponentRegistry& classes) {
  classes.add<AruiInterface>();
  classes.add<CharacterAnimationController>();
  classes.add<脱离AR识别区>();
  classes.add<ScaleAndRotate>();
  classes.add<WheelRotation>();
}
