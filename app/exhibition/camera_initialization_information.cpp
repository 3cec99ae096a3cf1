/*
 * Writes the stored position and Euler rotation to its own object on every enable, so switching
 * the component off and on again restores the pose.
 */
#include "app/exhibition/camera_initialization_information.h"

#include "platform/core/fields.h"
#include "platform/core/game_object.h"

void CameraInitializationInformation::declare_fields(snowy::Fields& fields) {
  fields.add("Point", Point);
  fields.add("Rotaion", Rotaion);
}

void CameraInitializationInformation::on_enable() {
  object().set_position(Point);
  object().set_rotation(snowy::Quat::euler(Rotaion));
}
