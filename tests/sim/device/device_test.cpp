#include <gtest/gtest.h>

#include <vector>

#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace {

// The simulated device has no window: of a run of frames only the last draws the screen, which
// is the picture a screenshot then shows.
TEST(Device, OnlyTheLastFrameOfARunDrawsTheScreen) {
  snowy::testing::TempDir folder;
  const snowy::sim::DeviceOptions options = snowy::testing::device_options(folder.path());
  snowy::sim::Device device(options);
  ASSERT_EQ(device.open(), "");
  device.launch();
  device.frame();
  snowy::Camera& probe = device.world().create("probe").add<snowy::Camera>();
  snowy::RenderSystem& render = snowy::RenderSystem::of(device.world());
  std::vector<bool> drawn;
  snowy::Connection c = render.before_render.connect([&](snowy::Camera& camera) {
    if (&camera == &probe) drawn.push_back(render.draws(camera));
  });

  device.frame(3);
  EXPECT_EQ(drawn, (std::vector<bool>{false, false, true}));
  drawn.clear();
  device.wait(3 * options.frame_time);
  EXPECT_EQ(drawn, (std::vector<bool>{false, false, true}));
  drawn.clear();
  device.frame();
  EXPECT_EQ(drawn, (std::vector<bool>{true}));
}

}  // namespace
