#include "scenes/app_scenes.h"

#include "app/game_manager.h"
#include "app/home_ui.h"
#include "app/launch_screen.h"
#include "platform/core/world.h"
#include "platform/ui/ui_panel.h"
#include "scenes/ar_scene.h"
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

// A station ride scene; its ride screen comes with the exhibition.
void build_station(World& world, const std::string& name) { world.create(name + " Ride"); }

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
  for (auto [index, name] :
       {std::pair{scene_ids::kStationJoy, "欢欣站"}, std::pair{scene_ids::kStationThanks, "感恩站"},
        std::pair{scene_ids::kStationHope, "希望站"}}) {
    std::string station = name;
    scene(index, station, [station](World& w) { build_station(w, station); });
  }
}
