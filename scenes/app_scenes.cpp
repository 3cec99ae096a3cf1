/*
 * Binds scene indices and names to the functions that fill a world with that scene's objects.
 * Registration builds nothing itself: it stores a closure per scene, and the world later calls it
 * with the world to fill. Small scenes are built here, while larger ones delegate to their own
 * builders.
 */
#include "scenes/app_scenes.h"

#include <string>

#include "app/exhibition/virtual_display_selection_interface.h"
#include "app/first_screens/launch_screen.h"
#include "app/home/home_ui.h"
#include "app/state/game_manager.h"
#include "platform/core/world.h"
#include "scenes/ar_scene.h"
#include "scenes/components.h"
#include "scenes/first_screens.h"
#include "scenes/ride_scene.h"
#include "scenes/scan_scene.h"
#include "scenes/screen_panel.h"

namespace {

using snowy::World;

void build_launch(World& world) { world.create("Launch").add<LaunchScreen>(); }

void build_home(World& world) { build_screen_panel(world, "home").add<HomeUI>(); }

void build_selection(World& world) {
  build_screen_panel(world, "selection").add<VirtualDisplaySelectionInterface>();
}

// The ride scenes, each in a landscape of its own.
template <RideTheme theme>
void build_ride(World& world) {
  // The theme is a template argument because the registering lambda takes a plain function
  // pointer, which a lambda capturing the theme could not convert to; each theme thus yields its
  // own function.
  build_ride_scene(world, theme);
}

}  // namespace

void register_app_scenes(World& world) {
  register_platform_components(world.component_classes());
  register_app_components(world.component_classes());
  auto scene = [&world](int index, std::string_view name, void (*build)(World&)) {
    // The builder pointer is captured by value because the stored closure outlives this call's
    // parameters.
    world.register_scene(index, std::string(name), [build](World& w) {
      // Runs before the builder, so components woken while the scene is being built already find
      // the record.
      ensure_entry_record(w);
      build(w);
    });
  };
  scene(scene_ids::kLaunch, scene_names::kLaunch, build_launch);
  scene(scene_ids::kHome, scene_names::kHome, build_home);
  scene(scene_ids::kArExperience, scene_names::kArExperience, build_ar_scene);
  scene(scene_ids::kScanAndSubmit, scene_names::kScanAndSubmit, build_scan_scene);
  scene(scene_ids::kEntrySelection, scene_names::kEntrySelection, build_selection);
  scene(scene_ids::kExhibitionMap1, scene_names::kExhibitionMap1, build_ride<RideTheme::ice_city>);
  scene(scene_ids::kExhibitionMap2, scene_names::kExhibitionMap2, build_ride<RideTheme::starlight>);
  scene(scene_ids::kStationJoy, scene_names::kStationJoy, build_ride<RideTheme::joy>);
  scene(scene_ids::kStationThanks, scene_names::kStationThanks, build_ride<RideTheme::thanks>);
  scene(scene_ids::kStationHope, scene_names::kStationHope, build_ride<RideTheme::hope>);
  scene(scene_ids::kIntroLoader, scene_names::kIntroLoader, build_intro_loader);
  scene(scene_ids::kArEntry, scene_names::kArEntry, build_ar_entry);
  scene(scene_ids::kInfoPanel, scene_names::kInfoPanel, build_info_panel);
}
