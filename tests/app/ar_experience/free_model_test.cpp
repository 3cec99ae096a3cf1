#include <gtest/gtest.h>

#include "app/ar_experience/detach_from_ar_zone.h"
#include "app/ar_experience/scale_and_rotate.h"
#include "app/exhibition/camera_initialization_information.h"
#include "platform/core/fields.h"
#include "platform/ui/ui_panel.h"
#include "tests/support/scene_world.h"

namespace {

using snowy::GameObject;
using snowy::Vec3;

void expect_near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The tracked sheet, the train group inside its content and the train, as scene 2 holds them.
struct FreeModelTest : snowy::testing::SceneWorld {
  GameObject& sheet = world().create("TrackedImage train");
  GameObject& group = [this]() -> GameObject& {
    GameObject& content = world().create("target", &sheet);
    content.set_active(false);  // shown on the first detection
    GameObject& g = world().create("组", &content);
    GameObject& train = world().create("雪夜快线", &g);
    train.local_position = {0.01f, 0, 0.02f};
    train.local_scale = {0.5f, 0.5f, 0.5f};
    train.set_local_euler_angles({0, 30, 0});
    g.add<脱离AR识别区>();
    return g;
  }();
  GameObject& train = *group.child("雪夜快线");
  脱离AR识别区& free_model = *group.get<脱离AR识别区>();

  void first_detection() {
    sheet.local_position = {0, 0, 0.4f};
    group.parent()->set_active(true);
  }
};

TEST_F(FreeModelTest, TrainFollowsTheSheetForThreeSecondsThenStaysWhereItIs) {
  first_detection();
  frame();
  EXPECT_EQ(free_model.Parent.get(), &group);
  EXPECT_EQ(free_model.雪夜快线.get(), &train);
  expect_near(free_model.Point, {0.01f, 0, 0.02f});
  expect_near(free_model.StartScale, {0.5f, 0.5f, 0.5f});

  sheet.local_position = {0.05f, 0, 0.4f};  // moved within the first three seconds: followed
  wait(2.9);
  EXPECT_EQ(train.parent(), &group);
  expect_near(train.position(), {0.06f, 0, 0.42f});

  wait(0.2);
  EXPECT_EQ(train.parent(), nullptr);
  const Vec3 pose = train.position();
  expect_near(pose, {0.06f, 0, 0.42f});
  expect_near(train.local_scale, {0.5f, 0.5f, 0.5f});
  sheet.local_position = {1, 1, 1};  // the sheet leaves: the train stays
  frame(10);
  expect_near(train.position(), pose);
}

TEST_F(FreeModelTest, RepositioningPutsTheTrainBackWhereverThePARENTIsAndFreesItAgain) {
  first_detection();
  wait(3.5);
  ASSERT_EQ(train.parent(), nullptr);
  train.local_scale = {2, 2, 2};               // grown by a pinch
  sheet.local_position = {-0.3f, 0.1f, 0.5f};  // the sheet is elsewhere, out of view

  GameObject& panel = world().create("UIPanel");
  panel.start_task(free_model.重新定位());
  EXPECT_EQ(train.parent(), &group);
  expect_near(train.local_position, {0.01f, 0, 0.02f});
  expect_near(train.local_scale, {0.5f, 0.5f, 0.5f});
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(train.local_euler_angles()),
                                         "0 -90 0", snowy::FieldKind::degrees));
  expect_near(train.position(), {-0.29f, 0.1f, 0.52f});

  wait(2.9);
  EXPECT_EQ(train.parent(), &group);
  wait(0.2);
  EXPECT_EQ(train.parent(), nullptr);
  expect_near(train.position(), {-0.29f, 0.1f, 0.52f});
}

TEST_F(FreeModelTest, RepositioningOutlivesTheComponentWithoutHarm) {
  first_detection();
  wait(3.5);
  GameObject& panel = world().create("UIPanel");
  panel.start_task(free_model.重新定位());
  world().destroy(group);
  frame();
  wait(3.5);  // the task wakes to find its component gone
  EXPECT_EQ(panel.running_task_count(), 0u);
}

TEST_F(FreeModelTest, WithoutItsTrainTheComponentDoesNothing) {
  GameObject& lone = world().create("组");
  auto& c = lone.add<脱离AR识别区>();
  wait(4);
  EXPECT_FALSE(c.雪夜快线);
  GameObject& panel = world().create("UIPanel");
  panel.start_task(c.重新定位());
  EXPECT_EQ(panel.running_task_count(), 0u);
}

// --- ScaleAndRotate ------------------------------------------------------------------------------

struct GestureTest : snowy::testing::SceneWorld {
  GameObject& model = [this]() -> GameObject& {
    GameObject& m = world().create("雪夜快线");
    m.add<ScaleAndRotate>();
    return m;
  }();
  snowy::Input& input() { return world().input(); }
  float yaw() const { return model.local_euler_angles().y; }
};

TEST_F(GestureTest, OneFingerTurnsTheModelOneDegreePerPixelWithThePitchHeld) {
  model.set_local_euler_angles({0, 10, 35});
  input().touch_down(0, {300, 600});
  frame();  // went down: no movement, but pitch and roll are set at once
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(model.local_euler_angles()),
                                         "20 10 0", snowy::FieldKind::degrees))
      << snowy::format_field_value(model.local_euler_angles());
  // 30 px to the right (and up, which does nothing). The own y axis leans with the held pitch,
  // so the yaw follows the finger only nearly.
  input().touch_move(0, {330, 640});
  frame();
  EXPECT_NEAR(std::fmod(yaw() + 360, 360.0f), 340, 2);
  EXPECT_NEAR(model.local_euler_angles().x, 20, 1e-3);
  EXPECT_NEAR(std::fmod(model.local_euler_angles().z + 180, 360.0f), 180, 1e-3);
  input().touch_move(0, {300, 640});  // back to the left: back to where it was
  frame();
  EXPECT_NEAR(yaw(), 10, 1e-2);
}

TEST_F(GestureTest, PinchAddsTheChangeOfDistanceInHundredsOfPixels) {
  input().touch_down(0, {300, 600});
  input().touch_down(1, {400, 600});
  frame();  // both began: the second finger's first frame stores them, no scaling
  expect_near(model.local_scale, {1, 1, 1});
  input().touch_move(1, {500, 600});  // 100 px further apart
  frame();
  expect_near(model.local_scale, {2, 2, 2});
  input().touch_move(1, {310, 600});  // 190 px closer: 2 - 1.9 = 0.1, still allowed
  frame();
  expect_near(model.local_scale, {0.1f, 0.1f, 0.1f});
  input().touch_move(1, {304, 600});  // 0.1 - 0.06 would fall below 0.05: unchanged
  frame();
  expect_near(model.local_scale, {0.1f, 0.1f, 0.1f});
  EXPECT_EQ(snowy::fields_of(*model.get<ScaleAndRotate>()).get("oldTouch2"), "304 600");
}

TEST_F(GestureTest, SecondFingerDownMidGestureDoesNotScaleInItsFirstFrame) {
  input().touch_down(0, {300, 600});
  frame(2);
  input().touch_move(0, {250, 600});
  input().touch_down(1, {600, 600});
  frame();
  expect_near(model.local_scale, {1, 1, 1});
  EXPECT_EQ(snowy::fields_of(*model.get<ScaleAndRotate>()).get("oldTouch1"), "250 600");
  input().touch_move(1, {650, 600});
  frame();
  expect_near(model.local_scale, {1.5f, 1.5f, 1.5f});
}

TEST_F(GestureTest, TouchOnTheUiIsLeftToTheUi) {
  auto root = std::make_unique<snowy::UiNode>(snowy::UiKind::component, "root");
  root->set_size(750, 1334);
  snowy::UiNode& bar =
      root->add_child(std::make_unique<snowy::UiNode>(snowy::UiKind::button, "鸣笛"));
  bar.set_position(0, 1134);  // the bottom 200 pixels of the screen
  bar.set_size(750, 200);
  world().create("UIPanel").add<snowy::UiPanel>().set_root(std::move(root));
  model.set_local_euler_angles({20, 0, 0});
  input().touch_down(0, {100, 100});  // engine coordinates: 100 px above the bottom edge
  frame();
  input().touch_move(0, {150, 150});  // moving on the bar: no turning
  frame();
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(model.local_euler_angles()),
                                         "20 0 0", snowy::FieldKind::degrees));
  input().touch_move(0, {250, 700});  // on over the model
  frame();
  // The toolkit answers for where the touch is now, which is off the UI: it turns (by about
  // 100 degrees; the own axis leans with the pitch).
  const float turned = yaw();
  EXPECT_NEAR(std::fmod(turned + 360, 360.0f), 260, 1);
  input().touch_move(0, {250, 100});  // back over the bar: no turning
  frame();
  EXPECT_FLOAT_EQ(yaw(), turned);
}

TEST_F(GestureTest, NoTouchNoChange) {
  model.set_local_euler_angles({5, 6, 7});
  frame(3);
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(model.local_euler_angles()),
                                         "5 6 7", snowy::FieldKind::degrees));
}

// --- CameraInitializationInformation -------------------------------------------------------------

TEST_F(GestureTest, CameraPoseIsResetEachTimeTheComponentIsEnabled) {
  GameObject& camera = world().create("鏡頭二");
  auto& reset = camera.add<CameraInitializationInformation>();
  reset.set_enabled(false);
  reset.Point = {1, 2, 3};
  reset.Rotaion = {10, 20, 30};
  reset.set_enabled(true);
  expect_near(camera.position(), {1, 2, 3});
  camera.set_position({9, 9, 9});
  camera.set_active(false);
  camera.set_active(true);
  expect_near(camera.position(), {1, 2, 3});
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(camera.rotation().to_euler()),
                                         "10 20 30", snowy::FieldKind::degrees));
}

}  // namespace
