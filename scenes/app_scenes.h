#pragma once
// The app's scenes: the builder of each scene of the map (app/state/scene_map.h), registered by its
// build index and name. docs/scenes.md lists what each scene holds.

#include "app/state/scene_map.h"

namespace snowy {
class World;
}

// Registers every scene of the app with the world, and the component classes they hold
// (scenes/components.h) with its registry, so that scene data and scripts reach them by name. The
// builders read their packaged data (screen packages, sheets) from the streaming-assets folder of
// the World's services, which are installed before the first load. Every scene first makes sure the
// entry record exists.
void register_app_scenes(snowy::World& world);
