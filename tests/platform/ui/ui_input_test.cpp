#include "platform/ui/ui_input.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/world.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

// Engine coordinates count from the bottom of the screen; the UI's from the top.
TEST(IsOverUi, AnswersInEngineCoordinatesForShownTouchableElements) {
  World world;
  world.screen() = Screen{100, 200};
  UiPanel& panel = world.create("panel").add<UiPanel>();
  LoadedPackage package = parse_screen_package(R"({"width": 100, "height": 200, "children": [
    {"kind": "button", "name": "top", "x": 0, "y": 0, "width": 100, "height": 20},
    {"kind": "graph", "name": "glass", "x": 0, "y": 100, "width": 100, "height": 20, "fill": "#000",
     "touchable": false},
    {"kind": "button", "name": "hidden", "x": 0, "y": 150, "width": 100, "height": 20,
     "visible": false}]})",
                                               "test");
  ASSERT_TRUE(package.ok()) << package.error;
  panel.set_root(std::move(package.root));
  struct Case {
    Vec2 at;
    bool over;
  };
  const Case cases[] = {
      {{50, 190}, true},   // the top bar, near the top edge of the screen
      {{50, 10}, false},   // the bottom of the screen
      {{50, 90}, false},   // on the untouchable glass
      {{50, 40}, false},   // on the hidden button
      {{150, 190}, false}  // off the screen
  };
  for (const Case& c : cases) EXPECT_EQ(is_over_ui(world, c.at), c.over) << c.at.x << "," << c.at.y;
  panel.set_enabled(false);
  EXPECT_FALSE(is_over_ui(world, {50, 190}));
}

}  // namespace
}  // namespace snowy
