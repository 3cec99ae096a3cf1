/*
 * Follows a package from its file to a point on the screen: scaling the design size, loading the
 * tree into a panel, and finding the node under a touch. The fixture writes the JSON below a
 * temporary assets folder, sets the panel's folder and package name, and then calls awake(), which
 * either fills root() or leaves it null with a reason in load_error(). Hit tests go through the
 * World, whose screen size and each panel's content scale decide where design pixels land.
 * Stepping the World advances the transitions of a loaded tree.
 */
#include "platform/ui/ui_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/world.h"
#include "platform/ui/ui_package.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using snowy::testing::TempDir;

TEST(UiContentScale, FitsTheDesignSizeToScreens) {
  struct Case {
    MatchMode mode;
    float screen_w, screen_h, expected;
  };
  // In the combined mode the smaller ratio wins, so the whole design fits. For 1125x2436 the
  // ratios are 1.5 and about 1.83, so width decides; for 1536x2048 they are about 2.05 and 1.54,
  // so height does. A zero or negative screen size on the axis in use gives 1.
  const Case cases[] = {
      {MatchMode::width, 750, 1334, 1},
      {MatchMode::width, 1080, 1920, 1080.0f / 750},
      {MatchMode::height, 1080, 1920, 1920.0f / 1334},
      {MatchMode::width_or_height, 1080, 1920, 1920.0f / 1334},  // a little narrower: height wins
      {MatchMode::width_or_height, 1536, 2048, 2048.0f / 1334},  // tablet: height wins
      {MatchMode::width_or_height, 1125, 2436, 1125.0f / 750},   // tall phone: width wins
      {MatchMode::width_or_height, 1334, 750, 750.0f / 1334},    // landscape
      {MatchMode::width, 0, 1334, 1},
      {MatchMode::height, 750, -5, 1},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(compute_content_scale(750, 1334, c.mode, c.screen_w, c.screen_h), c.expected)
        << c.screen_w << "x" << c.screen_h;
  // A design size of zero or NaN has no usable ratio either. The scale falls back to 1, so that no
  // infinity or NaN reaches the positions computed from it.
  EXPECT_EQ(compute_content_scale(0, 1334, MatchMode::width, 1080, 1920), 1);
  EXPECT_EQ(compute_content_scale(NAN, 1334, MatchMode::width, 1080, 1920), 1);
}

// The test framework builds a new fixture for each test, so panels and files from one test don't
// reach another.
struct UiPanelTest : ::testing::Test {
  World world;
  TempDir assets;

  // An output stream doesn't create missing folders, so this one must exist before panel_from()
  // writes into it.
  UiPanelTest() { std::filesystem::create_directories(assets / "ui"); }

  UiPanel& panel_from(const std::string& name, const std::string& json) {
    // The temporary stream closes at the end of this statement, so the package is complete on disk
    // before awake() reads it.
    std::ofstream(assets / ("ui/" + name + ".json")) << json;
    UiPanel& panel = world.create("panel " + name).add<UiPanel>();
    panel.assets_dir = assets.path();
    panel.package = name;
    panel.awake();  // added outside a scene build: woken already, with no package yet
    return panel;
  }
};

TEST_F(UiPanelTest, LoadsItsPackageAndPlaysAutoplayTransitions) {
  UiPanel& panel = panel_from("intro", R"({"width": 750, "height": 1334,
    "transitions": [{"name": "in", "duration": 1, "autoplay": true,
                     "steps": [{"at": 1, "target": "t", "text": "ready"}]},
                    {"name": "manual", "duration": 1}],
    "children": [{"kind": "text_field", "name": "t"}]})");
  ASSERT_NE(panel.root(), nullptr) << panel.load_error();
  EXPECT_TRUE(panel.root()->transition("in")->playing());
  EXPECT_FALSE(panel.root()->transition("manual")->playing());
  world.step(0.6);
  // Neither step alone reaches the duration of 1, but together they make 1.2, so the transition
  // ends and its step at 1 sets the text.
  world.step(0.6);  // frames advance the tree's transitions
  EXPECT_FALSE(panel.root()->transition("in")->playing());
  EXPECT_EQ(panel.find("t")->text(), "ready");
  EXPECT_EQ(find_ui(world, "t"), panel.find("t"));
  EXPECT_EQ(find_ui(world, "nope"), nullptr);
}

TEST_F(UiPanelTest, BadPackageNamesAndFilesLeaveTheRootEmptyWithAReason) {
  struct Case {
    std::string package, expected;
  };
  // The second error is about the name itself, not a missing file: a name that would lead out of
  // the ui folder is refused as a name.
  const Case cases[] = {
      {"", "UI package name is empty"},
      {"../secret", "UI package name \"../secret\" is not a plain name"},
      {"none", "none.json: no such package file"},
  };
  for (const Case& c : cases) {
    // These panels are set up by hand because panel_from() would write the file, and the "none"
    // case needs it to be absent.
    UiPanel& panel = world.create("p").add<UiPanel>();
    panel.assets_dir = assets.path();
    panel.package = c.package;
    panel.awake();
    EXPECT_EQ(panel.root(), nullptr);
    EXPECT_NE(panel.load_error().find(c.expected), std::string::npos) << panel.load_error();
  }
  UiPanel& broken = panel_from("broken", "{\"width\": }");
  EXPECT_EQ(broken.root(), nullptr);
  EXPECT_NE(broken.load_error().find("broken.json: invalid JSON at line 1"), std::string::npos)
      << broken.load_error();
}

TEST_F(UiPanelTest, ContentScaleFollowsTheWorldsScreen) {
  UiPanel& panel = panel_from("s", R"({"width": 750, "height": 1334})");
  EXPECT_EQ(panel.content_scale().scale, 1);  // none set
  panel.set_content_scale(750, 1334, MatchMode::width_or_height);
  // The screen changes after the scale was set, and content_scale() still follows it. The ratios
  // are 1500 / 750 = 2 and 3000 / 1334, about 2.25, so the smaller, 2, applies.
  world.screen() = Screen{1500, 3000};
  ContentScale cs = panel.content_scale();
  EXPECT_EQ(cs.design_width, 750);
  EXPECT_EQ(cs.mode, MatchMode::width_or_height);
  EXPECT_FLOAT_EQ(cs.scale, 2);
  UiPlacement pl = panel.placement(1500, 3000);
  EXPECT_FLOAT_EQ(pl.offset_x, 0);
  EXPECT_FLOAT_EQ(pl.offset_y, (3000 - 1334 * 2) / 2.0f);  // centred

  // A package that leaves out its size is placed by the design size, not at the screen's centre.
  UiPanel& sizeless = panel_from("sizeless", R"({"children": [
    {"kind": "button", "name": "corner", "width": 50, "height": 50}]})");
  sizeless.set_content_scale(750, 1334, MatchMode::width);
  world.screen() = Screen{750, 1334};
  // Centring a root of zero size would put its corner at (375, 667), and the button would then
  // miss the point (10, 10) tested below.
  UiPlacement at = sizeless.placement(750, 1334);
  EXPECT_EQ(at.offset_x, 0);
  EXPECT_EQ(at.offset_y, 0);
  ASSERT_NE(hit_test(world, 10, 10), nullptr);
  EXPECT_EQ(hit_test(world, 10, 10)->name(), "corner");
}

// Later siblings and later panels lie on top; untouchable and hidden nodes let the touch through.
TEST_F(UiPanelTest, HitTestFindsTheTopmostNodeUnderAPoint) {
  UiPanel& panel = panel_from("hits", R"({"width": 750, "height": 1334, "children": [
    {"kind": "button", "name": "under", "x": 100, "y": 100, "width": 200, "height": 100},
    {"kind": "graph", "name": "cover", "x": 150, "y": 100, "width": 50, "height": 100, "fill": "#000"},
    {"kind": "graph", "name": "glass", "x": 200, "y": 100, "width": 50, "height": 100, "fill": "#000",
     "touchable": false},
    {"kind": "component", "name": "empty", "x": 0, "y": 0, "width": 750, "height": 1334},
    {"kind": "button", "name": "hidden", "x": 250, "y": 100, "width": 50, "height": 100, "visible": false},
    {"kind": "group", "name": "g", "x": 0, "y": 300, "width": 750, "height": 100, "children": [
      {"kind": "button", "name": "greyed", "x": 10, "y": 10, "width": 80, "height": 80, "enabled": false}]}]})");
  ASSERT_NE(panel.root(), nullptr) << panel.load_error();
  panel.set_content_scale(750, 1334, MatchMode::width_or_height);
  // Both ratios are exactly 2, so nothing is left over to centre, and a design point becomes a
  // screen point just by doubling it.
  world.screen() = Screen{1500, 2668};  // scale 2
  struct Case {
    float x, y;  // design pixels
    const char* expected;
  };
  // A box includes its left edge but not its right: "under" spans 100 to 300, so 299 hits and 300
  // misses. Child positions add to the group's, so "greyed" starts at (10, 310) and contains (20,
  // 320). The component "empty" comes later than "under" and covers the whole design, yet it
  // doesn't take the touch from it.
  const Case cases[] = {
      {110, 150, "under"}, {160, 150, "cover"}, {210, 150, "under"},  // through the glass
      {260, 150, "under"}, {299, 199, "under"}, {300, 150, nullptr},
      {20, 320, "greyed"},  // greyed is still UI under the finger; it only ignores the click
      {500, 800, nullptr},  // an empty component box shows nothing
  };
  for (const Case& c : cases) {
    UiNode* hit = hit_test(world, c.x * 2, c.y * 2);
    // A missing hit is compared as "(none)", which avoids reading a name through a null pointer
    // and prints clearly on failure.
    EXPECT_EQ(hit ? hit->name() : "(none)", c.expected ? c.expected : "(none)")
        << c.x << "," << c.y;
    EXPECT_EQ(point_on_ui(world, c.x * 2, c.y * 2), c.expected != nullptr);
  }

  // A panel created later lies on top of the first.
  UiPanel& over = panel_from("over", R"({"width": 750, "height": 1334, "children": [
    {"kind": "image", "name": "sticker", "x": 100, "y": 100, "width": 30, "height": 30}]})");
  over.set_content_scale(750, 1334, MatchMode::width_or_height);
  // Screen point (220, 220) is design point (110, 110), which lies in both "sticker" and "under",
  // so only the order of the panels decides.
  EXPECT_EQ(hit_test(world, 220, 220)->name(), "sticker");
  // A disabled panel drops out of hit testing altogether, whereas a disabled node, like "greyed"
  // above, still takes the touch.
  over.set_enabled(false);
  EXPECT_EQ(hit_test(world, 220, 220)->name(), "under");
}

TEST_F(UiPanelTest, HitTestFollowsRotationAndControllerPages) {
  UiPanel& panel = panel_from("rot", R"({"width": 100, "height": 100,
    "controllers": [{"name": "c", "pages": 2}], "children": [
    {"kind": "button", "name": "turned", "x": 50, "y": 0, "width": 40, "height": 10, "rotation": 90},
    {"kind": "button", "name": "paged", "x": 0, "y": 80, "width": 20, "height": 20,
     "pages": {"controller": "c", "show": [1]}}]})");
  ASSERT_NE(panel.root(), nullptr) << panel.load_error();
  // No content scale is set and the screen equals the package size, so screen points and design
  // points are the same here.
  world.screen() = Screen{100, 100};
  // Turned clockwise about its top-left corner, the 40x10 bar hangs down from (50, 0).
  EXPECT_EQ(hit_test(world, 45, 30)->name(), "turned");
  // After the turn the bar covers x from 40 to 50 and y from 0 to 40. This point lies where the
  // bar would be without rotation, so a test against the unturned box would wrongly hit.
  EXPECT_EQ(hit_test(world, 70, 5), nullptr);
  EXPECT_EQ(hit_test(world, 10, 90), nullptr);
  // Selecting the page is enough: the next hit test sees the node without a reload or a world
  // step.
  panel.root()->controller("c")->set_selected_index(1);
  EXPECT_EQ(hit_test(world, 10, 90)->name(), "paged");
}

}  // namespace
}  // namespace snowy
