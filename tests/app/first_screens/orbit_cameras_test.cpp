// The orbit cameras: Control under touches, SmoothCameraOrbit under the pointer, and the
// orthographic size that follows an object's scale.

#include <gtest/gtest.h>

#include "app/first_screens/control.h"
#include "app/first_screens/set_auto_orthographic_size.h"
#include "app/first_screens/smooth_camera_orbit.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"
#include "tests/support/world_test.h"

namespace {

using snowy::Vec2;
using snowy::Vec3;

TEST(SmoothCameraOrbit, ClampAngleWrapsOnceThenClamps) {
  const struct {
    float angle, min, max, expected;
  } cases[] = {
      {370, -80, 80, 10},   {-370, -80, 80, -10}, {45, -80, 80, 45},       {100, -80, 80, 80},
      {-100, -80, 80, -80}, {720, 0, 360, 360},   {-725, -400, 400, -365},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(SmoothCameraOrbit::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

class OrbitCameras : public snowy::testing::WorldTest {
 protected:
  // The main camera, 10 m from the target at the origin, looking at it with a pitch of 30.
  snowy::GameObject& main_camera(bool orthographic = false) {
    snowy::GameObject& camera = world().create("Main Camera");
    camera.set_tag("MainCamera");
    camera.add<snowy::Camera>().orthographic = orthographic;
    camera.set_local_euler_angles({30, 0, 0});
    camera.set_position(camera.rotation().rotate({0, 0, -10}));
    return camera;
  }
  snowy::Input& input() { return world().input(); }
};

TEST_F(OrbitCameras, OneFingerOrbitsWithThePitchHeldToItsRange) {
  snowy::GameObject& camera = main_camera();
  Control& control = camera.add<Control>();
  frame();
  EXPECT_NE(world().find(Control::kTargetName), nullptr) << "the missing target is made";
  EXPECT_NEAR(control.targetDistance, 10, 1e-3);
  input().touch_down(1, {100, 100});
  frame();
  input().touch_move(1, {130, 40});  // 30 right, 60 down: yaw +300, pitch +600 before clamping
  frame();
  EXPECT_FLOAT_EQ(control.targetAngles.x, 90);
  EXPECT_NEAR(control.targetAngles.y, 300, 1e-3);
  EXPECT_TRUE(control.m_isSinleFinger);
  // The camera keeps its distance from the target while it turns.
  EXPECT_NEAR(snowy::length(camera.position()), 10, 1e-3);
  input().touch_move(1, {130, 400});  // far up: the pitch stops at 0
  frame();
  EXPECT_FLOAT_EQ(control.targetAngles.x, 0);
}

TEST_F(OrbitCameras, APinchStartsWhereTheFingersAreAndNeedsBothToMove) {
  snowy::GameObject& camera = main_camera();
  Control& control = camera.add<Control>();
  input().touch_down(1, {100, 100});
  frame();
  input().touch_move(1, {120, 100});
  frame();
  // A second finger lands far away and both move in the same frame: no jump in distance.
  input().touch_down(2, {600, 100});
  frame();
  const float before = control.targetDistance;
  const Vec3 where = camera.position();
  input().touch_move(1, {110, 100});
  input().touch_move(2, {610, 100});
  frame();
  EXPECT_NEAR(control.targetDistance, before, 1e-4) << "measured from the fingers' own places";
  // One finger still: nothing changes.
  input().touch_move(2, {700, 100});
  frame();
  EXPECT_NEAR(control.targetDistance, before, 1e-4);
  EXPECT_NEAR(snowy::length(camera.position() - where), 0, 1e-4);
  // Both apart by a lot: the distance shrinks to its lower limit, never below.
  for (int i = 1; i <= 10; ++i) {
    input().touch_move(1, {110.0f - 500 * i, 100});
    input().touch_move(2, {700.0f + 500 * i, 100});
    frame();
  }
  EXPECT_FLOAT_EQ(control.targetDistance, 1);
  // Together again by a lot: up to its upper limit.
  control.distanceRange = {1, 12};
  for (int i = 1; i <= 10; ++i) {
    input().touch_move(1, {-5000.0f + 500 * i, 100});
    input().touch_move(2, {5700.0f - 500 * i, 100});
    frame();
  }
  EXPECT_FLOAT_EQ(control.targetDistance, 12);
}

TEST_F(OrbitCameras, AnOrthographicCameraPansOnlyWhenAllowedAndPinchesItsSize) {
  snowy::GameObject& camera = main_camera(/*orthographic=*/true);
  Control& control = camera.add<Control>();
  control.canPan = false;
  const Vec3 start = camera.position();
  input().touch_down(1, {100, 100});
  frame();
  input().touch_move(1, {200, 150});
  frame();
  EXPECT_NEAR(snowy::length(camera.position() - start), 0, 1e-5);
  control.canPan = true;
  input().touch_move(1, {300, 200});
  frame();
  EXPECT_NEAR(camera.position().x, start.x - 10, 1e-4);
  EXPECT_NEAR(camera.position().z, start.z - 5, 1e-4);
  input().touch_down(2, {400, 200});
  frame();
  input().touch_move(1, {250, 200});
  input().touch_move(2, {450, 200});
  frame();  // the pinch starts from here
  input().touch_move(1, {200, 200});
  input().touch_move(2, {500, 200});
  frame();
  EXPECT_LT(camera.get<snowy::Camera>()->orthographic_size, 5);
}

TEST_F(OrbitCameras, TheReadoutListsTheStateAsBlackLabels) {
  main_camera().add<Control>();
  frame();
  const auto& labels = snowy::GuiPass::of(world()).last_pass();
  ASSERT_EQ(labels.size(), 9u);
  EXPECT_EQ(labels[2].text.rfind("目标距离: ", 0), 0u);
  EXPECT_FLOAT_EQ(labels[0].rect.y, 120);
  EXPECT_FLOAT_EQ(labels[8].rect.y, 280);
  EXPECT_FLOAT_EQ(labels[8].rect.x, 50);
  EXPECT_EQ(labels[8].text.rfind("位置: ", 0), 0u);
  EXPECT_EQ(labels[0].style.text_color, (snowy::Rgba{0, 0, 0, 255}));
}

// Turned half way round, a camera's position and rotation hold components a rounding error
// below zero: the readout prints them as zero, never as "-0.00".
TEST_F(OrbitCameras, TheReadoutNeverShowsANegativeZero) {
  snowy::GameObject& camera = main_camera();
  camera.add<Control>();
  for (const Vec3 angles : {Vec3{30, 180, 0}, Vec3{-30, 180, 0}, Vec3{0, 270, 0}, Vec3{0, 90, 0}}) {
    SCOPED_TRACE(std::to_string(angles.x) + " " + std::to_string(angles.y));
    camera.set_local_euler_angles(angles);
    camera.set_position(camera.rotation().rotate({0, 0, -10}));
    frame();
    const auto& labels = snowy::GuiPass::of(world()).last_pass();
    ASSERT_FALSE(labels.empty());
    for (const auto& label : labels) {
      EXPECT_EQ(label.text.find("-0.00"), std::string::npos) << label.text;
    }
  }
}

TEST_F(OrbitCameras, SmoothOrbitTurnsByItselfOnlyWhenAutoRotateIsOn) {
  snowy::GameObject& camera = main_camera();
  auto& orbit = camera.add<SmoothCameraOrbit>();
  orbit.distance = 10;
  orbit.autoRotate = 0;
  frame();
  EXPECT_NE(world().find(SmoothCameraOrbit::kTargetName), nullptr);
  const float yaw = orbit.xDeg;
  frame(300);
  EXPECT_FLOAT_EQ(orbit.xDeg, yaw);
  orbit.autoRotate = 1;
  frame(300);
  EXPECT_GT(orbit.xDeg, yaw);
}

TEST_F(OrbitCameras, SmoothOrbitDragsAndZoomsWithinItsLimits) {
  snowy::GameObject& camera = main_camera();
  auto& orbit = camera.add<SmoothCameraOrbit>();
  orbit.distance = 10;
  frame();
  input().set_mouse_button(0, true);
  input().set_axis("Mouse Y", 50);  // far down: the pitch stops at its lower limit
  frame();
  EXPECT_FLOAT_EQ(orbit.yDeg, -80);
  input().set_mouse_button(0, false);
  for (int i = 0; i < 200; ++i) {
    input().set_axis("Mouse ScrollWheel", -5);
    frame();
  }
  EXPECT_FLOAT_EQ(orbit.desiredDistance, 20);
  // Drag zoom with Left Alt and Left Control held on button 2.
  input().set_mouse_button(2, true);
  input().set_key_held("LeftAlt", true);
  input().set_key_held("LeftControl", true);
  for (int i = 0; i < 200; ++i) {
    input().set_axis("Mouse Y", 50);
    frame();
  }
  EXPECT_FLOAT_EQ(orbit.desiredDistance, 0.6f);
}

TEST_F(OrbitCameras, TheOrthographicSizeIsFiveTimesTheWorldScale) {
  snowy::GameObject& parent = world().create("Holder");
  parent.local_scale = {1, 2, 1};
  snowy::GameObject& camera = world().create("Camera", &parent);
  camera.add<snowy::Camera>().orthographic = true;
  camera.add<SetAutoOrthographicSize>();
  frame();
  EXPECT_FLOAT_EQ(camera.get<snowy::Camera>()->orthographic_size, 10);
}

}  // namespace
