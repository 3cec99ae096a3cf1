#include "scenes/app_scenes.h"

#include "app/game_manager.h"
#include "app/home_ui.h"
#include "app/launch_screen.h"
#include "exhibition/virtual_display_selection_interface.h"
#include "platform/core/world.h"
#include "platform/ui/ui_panel.h"
#include "scenes/ar_scene.h"
#include "scenes/ride_scene.h"
#include "scenes/scan_scene.h"

namespace {

using snowy::World;

// The object that carries a screen package; the screen's controller goes on the same object.
snowy::GameObject& add_screen(World& world, const std::string& assets_dir,
                              const std::string& package) {
  snowy::GameObject& holder = world.create("UIPanel");
  auto& panel = holder.add<snowy::UiPanel>();
  panel.assets_dir = assets_dir;
  panel.package = package;
  return holder;
}

void build_launch(World& world) { world.create("Launch").add<LaunchScreen>(); }

void build_home(World& world, const std::string& assets_dir) {
  add_screen(world, assets_dir, "home").add<HomeUI>();
}

void build_selection(World& world, const std::string& assets_dir) {
  add_screen(world, assets_dir, "selection").add<VirtualDisplaySelectionInterface>();
}

}  // namespace

void register_app_scenes(World& world, const std::string& assets_dir) {
  auto scene = [&world](int index, std::string name, std::function<void(World&)> build) {
    world.register_scene(index, std::move(name), [build](World& w) {
      ensure_entry_record(w);
      build(w);
    });
  };
  scene(scene_ids::kLaunch, "Launch", build_launch);
  scene(scene_ids::kHome, "Home", [assets_dir](World& w) { build_home(w, assets_dir); });
  scene(scene_ids::kArExperience, "ARExperience",
        [assets_dir](World& w) { build_ar_scene(w, assets_dir); });
  scene(scene_ids::kScanAndSubmit, "ScanAndSubmit",
        [assets_dir](World& w) { build_scan_scene(w, assets_dir); });
  scene(scene_ids::kEntrySelection, "EntrySelection",
        [assets_dir](World& w) { build_selection(w, assets_dir); });
  struct Ride {
    int index;
    const char* name;
    RideTheme theme;
  };
  for (Ride ride : {Ride{scene_ids::kExhibitionMap1, "展覽地圖1", RideTheme::ice_city},
                    Ride{scene_ids::kExhibitionMap2, "展覽地圖2", RideTheme::starlight},
                    Ride{scene_ids::kStationJoy, "欢欣站", RideTheme::joy},
                    Ride{scene_ids::kStationThanks, "感恩站", RideTheme::thanks},
                    Ride{scene_ids::kStationHope, "希望站", RideTheme::hope}})
    scene(ride.index, ride.name,
          [assets_dir, theme = ride.theme](World& w) { build_ride_scene(w, assets_dir, theme); });
}
