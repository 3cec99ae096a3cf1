/*
 * Recomputes the size every frame, so scale changes carry over; without a camera nothing happens.
 */
#include "app/first_screens/set_auto_orthographic_size.h"

#include "platform/core/game_object.h"
#include "platform/render/camera.h"

void SetAutoOrthographicSize::update() {
  if (auto* camera = object().get<snowy::Camera>())
    camera->orthographic_size = object().lossy_scale().y * 5;
}
