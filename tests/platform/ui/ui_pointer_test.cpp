// Fingers reach the UI as presses: a click where a finger goes down and comes up on the same
// child, sliders that follow the finger, text inputs that take the keyboard.

#include "platform/ui/ui_pointer.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

// A 100 x 200 screen; UI coordinates from the top, engine ones (fingers) from the bottom.
class UiPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.screen() = Screen{100, 200};
    pointer_ = &world_.add_system<UiPointer>();
    UiPanel& panel = world_.create("panel").add<UiPanel>();
    LoadedPackage package = parse_screen_package(R"({"width": 100, "height": 200, "children": [
      {"kind": "button", "name": "go", "x": 0, "y": 0, "width": 100, "height": 40},
      {"kind": "button", "name": "grey", "x": 0, "y": 40, "width": 100, "height": 40,
       "enabled": false},
      {"kind": "slider", "name": "level", "x": 0, "y": 100, "width": 100, "height": 20,
       "min": 0, "max": 10},
      {"kind": "text_input", "name": "name", "x": 0, "y": 150, "width": 100, "height": 40}]})",
                                                 "test");
    ASSERT_TRUE(package.ok()) << package.error;
    panel.set_root(std::move(package.root));
    for (const char* name : {"go", "grey"})
      connections_.push_back(panel.find(name)->connect_click([this, name] { clicks_ += name; }));
    world_.step(0.02);
  }
  // A finger goes down, moves and comes up at UI points (x, y from the top), a frame each.
  void stroke(int finger, std::initializer_list<Vec2> ui_points) {
    auto engine = [](Vec2 p) { return Vec2{p.x, 200 - p.y}; };
    const Vec2* last = nullptr;
    for (const Vec2& p : ui_points) {
      if (!last)
        world_.input().touch_down(finger, engine(p));
      else
        world_.input().touch_move(finger, engine(p));
      world_.step(0.02);
      last = &p;
    }
    world_.input().touch_up(finger);
    world_.step(0.02);
  }
  UiNode* node(const char* name) { return find_ui(world_, name); }

  World world_;
  UiPointer* pointer_ = nullptr;
  std::string clicks_;
  std::vector<Connection> connections_;
};

TEST_F(UiPointerTest, AClickNeedsTheFingerToComeUpOnTheChildItWentDownOn) {
  stroke(0, {{50, 20}});
  EXPECT_EQ(clicks_, "go");
  stroke(0, {{50, 20}, {50, 130}});  // slid off the button before lifting
  EXPECT_EQ(clicks_, "go");
  stroke(0, {{50, 60}});  // greyed
  EXPECT_EQ(clicks_, "go");
  // A second finger landing with the first one down presses nothing.
  world_.input().touch_down(0, {50, 100});
  world_.step(0.02);
  stroke(1, {{50, 20}});
  EXPECT_EQ(clicks_, "go");
}

TEST_F(UiPointerTest, ASliderFollowsTheFingerAlongItsWidth) {
  stroke(0, {{25, 110}, {80, 110}, {500, 110}});
  EXPECT_DOUBLE_EQ(node("level")->value(), 10);  // clamped at the end of the bar
  stroke(0, {{30, 110}});
  EXPECT_NEAR(node("level")->value(), 3, 1e-5);
}

TEST_F(UiPointerTest, AClickedTextInputTakesTheKeyboardUntilATouchElsewhere) {
  pointer_->type("ignored");  // nothing focused yet
  world_.step(0.02);
  stroke(0, {{50, 170}});
  EXPECT_EQ(pointer_->focused_input(), node("name"));
  pointer_->type("雪花");
  pointer_->type("号x");
  pointer_->erase_back();
  world_.step(0.02);
  EXPECT_EQ(node("name")->text(), "雪花号");
  pointer_->erase_back();  // a whole character of three bytes
  world_.step(0.02);
  EXPECT_EQ(node("name")->text(), "雪花");

  stroke(0, {{50, 20}});
  EXPECT_EQ(pointer_->focused_input(), nullptr);
  pointer_->type("!");
  world_.step(0.02);
  EXPECT_EQ(node("name")->text(), "雪花");
}

}  // namespace
}  // namespace snowy
