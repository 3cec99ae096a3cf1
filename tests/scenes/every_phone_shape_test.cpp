// Every screen fills phones of other shapes than the design's: no empty band above, below or
// beside the design area, while the design area keeps its scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The share of the pixels of rows [y0, y1) that are snow: near white.
double snow_share(const Image& image, int y0, int y1) {
  size_t snow = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.width; ++x, ++all) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      snow += p[0] > 230 && p[1] > 230 && p[2] > 230;
    }
  return all ? static_cast<double>(snow) / all : 0;
}

TEST(EveryPhoneShape, TheScreensReachTheEdgesOfTallAndWidePhones) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1080, 2340}, {1170, 2532}, {1440, 3200}, {1536, 2048}};
  // The intro turns the display to landscape; the others keep it portrait.
  const int scenes[] = {scene_ids::kHome,           scene_ids::kScanAndSubmit,
                        scene_ids::kEntrySelection, scene_ids::kArEntry,
                        scene_ids::kArExperience,   scene_ids::kIntroLoader,
                        scene_ids::kInfoPanel,      scene_ids::kStationJoy,
                        scene_ids::kStationThanks,  scene_ids::kStationHope};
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
      const bool landscape = scene == scene_ids::kIntroLoader;
      const int w = landscape ? size.h : size.w, h = landscape ? size.w : size.h;
      ASSERT_EQ(shot.width, w);
      ASSERT_EQ(shot.height, h);
      const int band = h / 50, side = w / 50;
      EXPECT_LT(empty_share(shot, 0, 0, w, band), 0.05) << "top";
      EXPECT_LT(empty_share(shot, 0, h - band, w, h), 0.05) << "bottom";
      EXPECT_LT(empty_share(shot, 0, 0, side, h), 0.05) << "left";
      EXPECT_LT(empty_share(shot, w - side, 0, w, h), 0.05) << "right";
      // The home screen's snow along its bottom edge reaches the screen's edge: on a phone
      // taller than the design, the rows below the design area are snow too.
      const double scale = std::min(w / 750.0, h / 1334.0);
      const int design_bottom = static_cast<int>(std::ceil((h + 1334 * scale) / 2));
      if (scene == scene_ids::kHome && h - design_bottom > 2) {
        EXPECT_GT(snow_share(shot, design_bottom + 1, h), 0.95) << "snow";
      }
    }
  }
}

}  // namespace
