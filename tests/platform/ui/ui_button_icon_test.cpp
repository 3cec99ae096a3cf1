/*
 * Checks two button features read from a JSON screen package: an icon shown by a child loader, and
 * click actions that open a scene. The scene test needs a set order: register the scenes, attach
 * the parsed tree to a panel in the world, click, then step the world so that the load happens.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/world.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

// Only arrow has a loader child named icon; plain has an icon but nothing to show it in. The last
// two buttons name their scene by index and by name, both as strings.
constexpr const char* kPackage = R"({"width": 100, "height": 200, "children": [
  {"kind": "button", "name": "arrow", "width": 40, "height": 40, "icon": "ui://p/a",
   "children": [{"kind": "loader", "name": "icon", "width": 40, "height": 40}]},
  {"kind": "button", "name": "plain", "y": 50, "width": 40, "height": 40, "icon": "ui://p/b"},
  {"kind": "button", "name": "go", "y": 100, "width": 40, "height": 40,
   "on_click": [{"open_scene": "3"}]},
  {"kind": "button", "name": "go by name", "y": 150, "width": 40, "height": 40,
   "on_click": [{"open_scene": "Other"}]}]})";

TEST(ButtonIcon, AnIconLoaderChildShowsTheButtonsIcon) {
  LoadedPackage package = parse_screen_package(kPackage, "test");
  ASSERT_TRUE(package.ok()) << package.error;
  // This reference points into the tree that package.root owns, so package must outlive it.
  UiNode& arrow = *package.root->child("arrow");
  ASSERT_NE(arrow.icon_loader(), nullptr);
  EXPECT_EQ(arrow.icon_loader()->url(), "ui://p/a");  // from the package
  arrow.set_icon("ui://p/c");
  EXPECT_EQ(arrow.icon(), "ui://p/c");
  EXPECT_EQ(arrow.icon_loader()->url(), "ui://p/c");
  EXPECT_EQ(package.root->child("plain")->icon_loader(), nullptr);
}

TEST(ButtonIcon, OpenSceneActionsLoadThroughThePanelsWorld) {
  World world;
  // Starts at -1, which no scene sets, so a load that never ran can't pass.
  int built_index = -1;
  world.register_scene(0, "Start", [](World&) {});
  world.register_scene(3, "Three", [&](World&) { built_index = 3; });
  world.register_scene(4, "Other", [&](World&) { built_index = 4; });
  world.load_scene_now(0);
  UiPanel& panel = world.create("panel").add<UiPanel>();
  LoadedPackage package = parse_screen_package(kPackage, "test");
  ASSERT_TRUE(package.ok()) << package.error;
  // The tree moves into the panel and leaves package.root null, so buttons are looked up through
  // the panel from here on.
  panel.set_root(std::move(package.root));
  ASSERT_TRUE(panel.find("go")->click());
  world.step(0.02);  // the load happens at the end of the frame
  EXPECT_EQ(built_index, 3);

  // The first tree was moved away, so the second click gets a new panel and a newly parsed
  // package.
  UiPanel& again = world.create("panel").add<UiPanel>();
  again.set_root(parse_screen_package(kPackage, "test").root);
  again.find("go by name")->click();
  world.step(0.02);
  EXPECT_EQ(built_index, 4);

  // Parsing rejects an action that holds a second key beside open_scene, and a scene given as the
  // number 1 instead of a string.
  for (const char* bad : {R"({"children": [{"kind": "button", "name": "b",
                             "on_click": [{"open_scene": "1", "play": "t"}]}]})",
                          R"({"children": [{"kind": "button", "name": "b",
                             "on_click": [{"open_scene": 1}]}]})"})
    EXPECT_FALSE(parse_screen_package(bad, "test").ok()) << bad;
}

}  // namespace
}  // namespace snowy
