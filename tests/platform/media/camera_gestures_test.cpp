#include "platform/media/camera_move_gesture_3d.h"
#include "platform/media/camera_rotate_gesture.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

struct Gestures : ::testing::Test {
  World world;
  GameObject& camera = world.create("camera");
  Gestures() {
    world.screen() = Screen{400, 800};
    // A bar across the top of the screen (engine y 700..800).
    UiPanel& panel = world.create("panel").add<UiPanel>();
    panel.set_root(parse_screen_package(R"({"width": 400, "height": 800, "children": [
      {"kind": "button", "name": "bar", "width": 400, "height": 100}]})",
                                        "test")
                       .root);
  }
  void frame() { world.step(1.0 / 60); }
};

TEST_F(Gestures, OneFingerTurnsTheCameraWithinItsPitchRange) {
  auto& rotate = camera.add<CameraRotateGesture>();
  world.input().touch_down(1, {200, 300});
  frame();
  world.input().touch_move(1, {300, 300});  // 100 px right
  frame();
  EXPECT_NEAR(camera.local_euler_angles().y, 100 * rotate.degrees_per_pixel, 1e-3);
  world.input().touch_move(1, {300, -2000});  // far down: the pitch stops at its limit
  frame();
  EXPECT_NEAR(camera.local_euler_angles().x, rotate.max_pitch, 1e-2);
  world.input().touch_up(1);
  frame();

  // A drag that began on the UI leaves the camera alone; so does a disabled gesture.
  const Vec3 before = camera.local_euler_angles();
  world.input().touch_down(2, {200, 750});
  frame();
  world.input().touch_move(2, {100, 400});
  frame();
  EXPECT_EQ(camera.local_euler_angles(), before);
  world.input().touch_up(2);
  frame();
  rotate.set_enabled(false);
  world.input().touch_down(3, {200, 300});
  frame();
  world.input().touch_move(3, {250, 300});
  frame();
  EXPECT_EQ(camera.local_euler_angles(), before);
}

TEST_F(Gestures, TwoFingersPinchForwardAndStayNearTheStart) {
  auto& move = camera.add<CameraMoveGesture3D>();
  move.max_distance = 3;
  world.input().touch_down(1, {150, 300});
  world.input().touch_down(2, {250, 300});
  frame();
  world.input().touch_move(1, {100, 300});  // 100 px further apart
  world.input().touch_move(2, {300, 300});
  frame();
  EXPECT_NEAR(camera.local_position.z, 100 * move.metres_per_pixel, 1e-4);
  EXPECT_NEAR(camera.local_position.x, 0, 1e-4);
  for (int i = 0; i < 20; ++i) {  // a long pinch: the distance stays within the bound
    world.input().touch_move(1, {100.0f - 10 * i, 300});
    world.input().touch_move(2, {300.0f + 10 * i, 300});
    frame();
  }
  EXPECT_LE(length(camera.local_position), 3.001f);
}

}  // namespace
}  // namespace snowy
