// Every screen fills phones of other shapes than the design's: no empty band above, below or
// beside the design area, while the design area keeps its scaling.
#include <gtest/gtest.h>

#include <string>

#include "app/state/scene_map.h"
#include "platform/render/image.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace {

using snowy::Image;

// The share of the pixels of rows [y0, y1) and columns [x0, x1) that nothing was drawn on: the
// device's backdrop, or black.
double empty_share(const Image& image, int x0, int y0, int x1, int y1) {
  size_t empty = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      const bool backdrop = p[0] == 24 && p[1] == 32 && p[2] == 48;
      const bool black = p[0] < 4 && p[1] < 4 && p[2] < 4;
      empty += backdrop || black;
    }
  return all ? static_cast<double>(empty) / all : 0;
}

TEST(EveryPhoneShape, TheScreensReachTheEdgesOfTallAndWidePhones) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1080, 2340}, {1170, 2532}, {1440, 3200}, {1536, 2048}};
  const int scenes[] = {scene_ids::kHome, scene_ids::kScanAndSubmit, scene_ids::kEntrySelection,
                        scene_ids::kArEntry, scene_ids::kArExperience};
  for (const Size& size : sizes) {
    snowy::testing::TempDir folder;
    snowy::sim::DeviceOptions options = snowy::testing::device_options(folder.path());
    options.screen_width = size.w;
    options.screen_height = size.h;
    snowy::sim::Device device(options);
    ASSERT_EQ(device.open(), "");
    device.launch("home");
    device.frame(2);
    for (int scene : scenes) {
      SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + ", scene " +
                   std::to_string(scene));
      ASSERT_TRUE(device.load(scene));
      device.wait(1.0);
      const Image shot = device.screenshot();
      ASSERT_EQ(shot.width, size.w);
      const int band = size.h / 50, side = size.w / 50;
      EXPECT_LT(empty_share(shot, 0, 0, size.w, band), 0.05) << "top";
      EXPECT_LT(empty_share(shot, 0, size.h - band, size.w, size.h), 0.05) << "bottom";
      EXPECT_LT(empty_share(shot, 0, 0, side, size.h), 0.05) << "left";
      EXPECT_LT(empty_share(shot, size.w - side, 0, size.w, size.h), 0.05) << "right";
    }
  }
}

}  // namespace
