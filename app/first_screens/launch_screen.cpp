/*
 * Chooses the scene that follows launch: a scene named by the launch intent is tried first, and
 * the plain choice between intro and AR entry is the fallback.
 */
#include "app/first_screens/launch_screen.h"

#include "app/first_screens/obb_extractor.h"
#include "app/state/scene_map.h"
#include "platform/core/launch_intent.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

int LaunchScreen::first_screen(const snowy::World& world) {
  const snowy::Services* s = snowy::find_services(world);
  const bool installed = s && ObbExtractor::datasets_in_place(*s);
  return installed ? scene_ids::kIntroLoader : scene_ids::kArEntry;
}

void LaunchScreen::start() {
  if (const auto* intent = world().system<snowy::LaunchIntent>();
      intent && !intent->scene.empty()) {
    const std::string& scene = intent->scene;
    const bool digits = scene.find_first_not_of("0123456789") == std::string::npos;
    // Text of digits only, such as "3", loads by build index, other text by name; a failed load
    // falls through.
    if (digits ? world().load_scene(std::stoi(scene)) : world().load_scene(scene)) return;
  }
  world().load_scene(first_screen(world()));
}
