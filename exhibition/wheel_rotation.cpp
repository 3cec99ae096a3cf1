/*
 * Turns its object about its own z axis by speet at each update while the shared animation
 * controller has IsRotation set.
 */
#include "exhibition/wheel_rotation.h"

#include "exhibition/character_animation_controller.h"

void WheelRotation::update() {
  CharacterAnimationController* controller =
      CharacterAnimationController::animationController.get();
  if (!controller || !controller->IsRotation) return;
  snowy::GameObject& wheel = object();
  wheel.local_rotation = wheel.local_rotation * snowy::Quat::axis_angle({0, 0, 1}, speet);
}
