#pragma once
// The launch scene's only behaviour: the platform opens build index 0 at launch, and this opens
// the home screen at the end of the first frame.

#include "app/scene_map.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

class LaunchScreen : public snowy::Component {
 public:
  // Called before the first frame's update of the launch scene.
  void start() override { world().load_scene(scene_ids::kHome); }
};
