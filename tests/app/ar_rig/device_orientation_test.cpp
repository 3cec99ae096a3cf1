// The orientation companion of the region capture: which flags it writes for each orientation
// and camera, and when it restarts the capture's texture reset.

#include "app/ar_rig/device_orientation.h"

#include <gtest/gtest.h>

#include "app/ar_rig/region_capture.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "tests/support/world_test.h"

namespace {

using snowy::ScreenOrientation;
using Flags = DeviceOrientation::Flags;

// The region capture, given no background of its own, logs this line each time a reset starts;
// the companion's own material lets the companion start one.
const char* kResetLine =
    "ResetYUVTextures: CustomBackgroundMaterial or RegionCaptureMaterial not found";

class DeviceOrientationTest : public snowy::testing::WorldTest {
 protected:
  DeviceOrientation& make(ScreenOrientation at_start, Flags scene_flags, bool front = false) {
    world().screen().orientation = at_start;
    snowy::GameObject& region = world().create("Region");
    region.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad(1, 1));
    region.add<snowy::MeshRenderer>().set_shared_material(
        snowy::make_material(snowy::Shader::unlit, {}, "region"));
    capture_ = &region.add<RegionCapture>();
    capture_->UseBackgroundPlane = false;
    capture_->FlipX = scene_flags.flip_x;
    capture_->FlipY = scene_flags.flip_y;
    capture_->Rotate90 = scene_flags.rotate90;
    auto& companion = region.add<DeviceOrientation>();
    companion.FrontCamera = front;
    companion.CustomBackgroundMaterial =
        snowy::make_material(snowy::Shader::camera_background, {}, "background");
    return companion;
  }
  Flags written() const { return {capture_->FlipX, capture_->FlipY, capture_->Rotate90}; }
  size_t resets() const { return log().count(snowy::LogLevel::error, kResetLine); }

  RegionCapture* capture_ = nullptr;
};

TEST(DeviceOrientationFlags, EveryOrientationHasItsFlagsAndUpsideDownFollowsTheSource) {
  const struct {
    ScreenOrientation orientation;
    bool display_transform;
    Flags flags;
  } cases[] = {
      {ScreenOrientation::landscape_right, true, {true, false, false}},
      {ScreenOrientation::landscape_left, true, {false, true, false}},
      {ScreenOrientation::portrait, true, {true, true, true}},
      {ScreenOrientation::portrait, false, {true, true, true}},
      // Through the framework's display transform the horizontal factor is unmirrored upside
      // down, so the capture mirrors u itself; the background plane needs no mirror.
      {ScreenOrientation::portrait_upside_down, true, {true, false, true}},
      {ScreenOrientation::portrait_upside_down, false, {false, false, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceOrientation::flags_for(c.orientation, c.display_transform), c.flags)
        << static_cast<int>(c.orientation) << " " << c.display_transform;
}

TEST_F(DeviceOrientationTest, TheFirstFrameAppliesThePortraitFlagsAndResetsOnce) {
  DeviceOrientation& companion = make(ScreenOrientation::portrait, {false, false, false});
  frame();
  EXPECT_EQ(written(), (Flags{true, true, true}));
  EXPECT_TRUE(companion.Init);
  EXPECT_EQ(resets(), 1u);
  frame(3);
  EXPECT_EQ(resets(), 1u) << "no change, no reset";

  // Turned to landscape left: new flags and one more reset.
  world().screen().orientation = ScreenOrientation::landscape_left;
  frame();
  EXPECT_EQ(written(), (Flags{false, true, false}));
  EXPECT_EQ(companion.Orient, ScreenOrientation::landscape_left);
  EXPECT_EQ(resets(), 2u);
}

TEST_F(DeviceOrientationTest, FlagsAlreadyRightInTheSceneAreNotWrittenAgain) {
  make(ScreenOrientation::portrait, {true, true, true});
  frame(2);
  EXPECT_EQ(written(), (Flags{true, true, true}));
  EXPECT_EQ(resets(), 0u);
}

TEST_F(DeviceOrientationTest, AFrontCameraKeepsTheScenesFlagsInEveryOrientation) {
  DeviceOrientation& companion =
      make(ScreenOrientation::portrait, {false, true, false}, /*front=*/true);
  for (ScreenOrientation o : {ScreenOrientation::portrait, ScreenOrientation::landscape_left,
                              ScreenOrientation::portrait_upside_down}) {
    world().screen().orientation = o;
    frame();
    EXPECT_EQ(written(), (Flags{false, true, false}));
    EXPECT_EQ(companion.Orient, o);
  }
  EXPECT_EQ(resets(), 0u);
}

}  // namespace
