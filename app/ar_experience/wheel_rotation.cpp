/*
 * Turns its object by speet degrees about local z on each update, after asking for the world's
 * current controller; with none, or with IsRotation cleared, the wheel holds still.
 */
#include "app/ar_experience/wheel_rotation.h"

#include "app/ar_experience/character_animation_controller.h"
#include "platform/core/fields.h"

void WheelRotation::declare_fields(snowy::Fields& fields) { fields.add("speet", speet); }

void WheelRotation::update() {
  CharacterAnimationController* controller =
      CharacterAnimationController::animationController(world());
  if (!controller || !controller->IsRotation) return;
  snowy::GameObject& wheel = object();
  wheel.local_rotation = wheel.local_rotation * snowy::Quat::axis_angle({0, 0, 1}, speet);
}
