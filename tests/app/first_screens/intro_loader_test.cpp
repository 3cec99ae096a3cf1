// The intro loader and the launch flow on a simulated device: landscape for 14.5 seconds with
// the layout fitted to the screen, then portrait and the home screen; which first screen a
// launch meets.

#include "app/first_screens/switch_scene_into_ar.h"

#include <gtest/gtest.h>

#include "app/first_screens/launch_screen.h"
#include "app/first_screens/obb_extractor.h"
#include "app/first_screens/screen_size_table.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/services/memory_http_client.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace {

using screen_sizes::Side;

TEST(ScreenSizeTable, GrowsOneSideForKnownSizesAndNothingElse) {
  const struct {
    int w, h;
    Side side;
    float amount;
    bool portrait;
  } cases[] = {
      {1920, 1080, Side::none, 0, false},
      {2160, 1080, Side::width, 170, false},
      {2159, 1080, Side::width, 170, false},
      {1080, 2160, Side::height, 170, true},
      // The two odd landscape rows.
      {2248, 1080, Side::height, 230, false},
      {2340, 1080, Side::none, 0, false},
      {1080, 2340, Side::height, 300, true},
      {1080, 2248, Side::height, 230, true},
      {800, 480, Side::height, 50, false},
      {480, 800, Side::width, 50, true},
      {2048, 1536, Side::height, 250, false},
      {1536, 2048, Side::width, 250, true},
      {2778, 1284, Side::width, 300, false},
      {1080, 1920, Side::none, 0, true},
      // Outside the table.
      {1080, 2400, Side::none, 0, false},
      {750, 1334, Side::none, 0, false},
  };
  // The lookup depends on the order of the sides: 1080 x 2248 and 2248 x 1080 are separate rows.
  // An amount of 0 does not by itself mean an unlisted size. 1080 x 1920 and 1080 x 2400 both give
  // no side and 0, and the portrait flag is what separates them.
  for (const auto& c : cases) {
    const screen_sizes::Adjustment a = screen_sizes::adjustment_for(c.w, c.h);
    EXPECT_EQ(a.side, c.side) << c.w << " x " << c.h;
    EXPECT_EQ(a.amount, c.amount) << c.w << " x " << c.h;
    EXPECT_EQ(a.portrait_entry, c.portrait) << c.w << " x " << c.h;
  }
}

// The device is opened but not launched here, because which screen a launch meets is part of what
// is tested. The folder and HTTP client are declared first and so outlive the device that uses
// them.
class FirstScreens : public ::testing::Test {
 protected:
  snowy::sim::Device& device(int width = 750, int height = 1334) {
    snowy::sim::DeviceOptions options = snowy::testing::device_options(folder_.path(), &http_);
    options.screen_width = width;
    options.screen_height = height;
    device_ = std::make_unique<snowy::sim::Device>(options);
    EXPECT_EQ(device_->open(), "");
    return *device_;
  }
  // Gives null when the current scene has no panel, so the tests assert the result before they use
  // it.
  snowy::UiNode* intro_root() {
    auto* panel = device_->world().find_first<snowy::UiPanel>();
    return panel ? panel->root() : nullptr;
  }

  snowy::testing::TempDir folder_;
  snowy::MemoryHttpClient http_;
  std::unique_ptr<snowy::sim::Device> device_;
};

TEST_F(FirstScreens, AFreshInstallMeetsTheArEntryScreenAndThenTheIntro) {
  snowy::sim::Device& d = device();
  d.launch();
  d.frame(2);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kArEntry);
  d.frame(10);  // the datasets are extracted meanwhile
  EXPECT_TRUE(ObbExtractor::datasets_in_place(d.services()));
  // The same device starts again, now with the datasets in its folder, and opens the intro instead
  // of the AR entry screen.
  d.restart();
  d.frame(2);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kIntroLoader);
  // A scene name given to the restart decides the first screen, so the intro is skipped.
  d.restart(std::string(scene_names::kHome));
  d.frame(2);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kHome);
}

TEST_F(FirstScreens, TheIntroIsLandscapeForFourteenAndAHalfSecondsThenHomeInPortrait) {
  snowy::sim::Device& d = device(1080, 2160);
  d.launch(std::string(scene_names::kIntroLoader));
  d.frame(2);
  ASSERT_EQ(d.world().active_scene_index(), scene_ids::kIntroLoader);
  EXPECT_EQ(d.world().screen().orientation, snowy::ScreenOrientation::landscape_left);
  // The display turned: the layout is fitted for 2160 x 1080, 170 units wider.
  EXPECT_EQ(d.world().screen().width, 2160);
  ASSERT_NE(intro_root(), nullptr);
  // Two frames in, the layout still has its design width; the fitting comes later. After the 0.6 s
  // below it is 1334 + 170 = 1504, and the height stays 750.
  EXPECT_EQ(intro_root()->width(), 1334);
  d.wait(0.6);
  EXPECT_EQ(intro_root()->width(), 1334 + 170);
  EXPECT_EQ(intro_root()->height(), 750);
  // Together with the 0.6 s and the two frames before, this stops a little past 14.4 s, just short
  // of the 14.5 s limit. The 0.2 s that follows crosses it.
  d.wait(13.8);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kIntroLoader) << "nothing shortens it";
  d.wait(0.2);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kHome);
  EXPECT_EQ(d.world().screen().orientation, snowy::ScreenOrientation::portrait);
  // The orientation has already changed with the scene, but the screen's width is read one frame
  // later, when the display has turned back.
  d.frame();
  EXPECT_EQ(d.world().screen().width, 1080);
}

TEST_F(FirstScreens, AResolutionOutsideTheTableKeepsTheIntrosLayout) {
  // Turned to landscape, this screen is 1920 x 1080, for which the table test above expects no
  // side and no amount. One second is past the moment by which the other test sees its layout
  // fitted, so an unwanted change would show.
  snowy::sim::Device& d = device(1080, 1920);
  d.launch(std::string(scene_names::kIntroLoader));
  d.wait(1);
  ASSERT_NE(intro_root(), nullptr);
  EXPECT_EQ(intro_root()->width(), 1334);
  EXPECT_EQ(intro_root()->height(), 750);
}

}  // namespace
