/*
 * Runs the intro as one timed sequence: open the panel, wait, enable the camera and fit the
 * layout, wait again, then leave for home. Only the fitting depends on the panel, so a panel that
 * fails to open does not stop the move to the home screen.
 */
#include "app/first_screens/switch_scene_into_ar.h"

#include "app/first_screens/screen_size_table.h"
#include "app/state/scene_map.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"

void SwitchSceneIntoAr::awake() {
  world().screen().orientation = snowy::ScreenOrientation::landscape_left;
}

snowy::Task SwitchSceneIntoAr::StartUp() {
  if (screen_.open()) Main = screen_.root();
  co_await snowy::seconds(kLayoutDelaySeconds);
  if (auto* camera = world().find_first<snowy::Camera>()) camera->set_enabled(true);
  if (Main) {
    const snowy::Screen& screen = world().screen();
    const screen_sizes::Adjustment a = screen_sizes::adjustment_for(screen.width, screen.height);
    if (a.side == screen_sizes::Side::width) Main->set_width(Main->width() + a.amount);
    // The root grows before lay_out so that the layout sees the new size; 2436 x 1125, for
    // example, adds 300 to the width.
    if (a.side == screen_sizes::Side::height) Main->set_height(Main->height() + a.amount);
    screen_.lay_out(snowy::kLandscapeDesign);
  }
  co_await snowy::seconds(kShowSeconds);
  world().screen().orientation = snowy::ScreenOrientation::portrait;
  world().load_scene(scene_ids::kHome);
}

// Main reads as the name of the screen's root, or none before the start-up took it.
void SwitchSceneIntoAr::declare_fields(snowy::Fields& fields) {
  fields.add("Main", [this] { return Main ? Main->name() : std::string("none"); });
}
