// The AR entry screen and the information panel on a simulated device: the background by the
// screen's ratio, saving the sheet into the gallery, the way home; the panel's fitting.

#include "app/first_screens/enter_arui_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/first_screens/enter_arui_controller1.h"
#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/services/memory_http_client.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_device.h"

namespace {

TEST(EnterAruiController, TheBackgroundFollowsTheRatioRoundedHalfToEven) {
  const struct {
    int w, h;
    double rounded;
    const char* address;
  } cases[] = {
      {1080, 1920, 0.6, "ui://asccy9fntaxju"},
      {1080, 2340, 0.5, "ui://asccy9fntaxjx"},
      {1536, 2048, 0.8, "ui://asccy9fntaxjy"},  // exactly 0.75: the even digit
      {800, 2000, 0.4, "ui://asccy9fntaxjx"},
      {1400, 2000, 0.7, "ui://asccy9fntaxjy"},
      {1600, 2000, 0.8, "ui://asccy9fntaxjy"},
      {1800, 2000, 0.9, ""},
      {600, 2000, 0.3, ""},
      {1334, 750, 1.8, ""},
  };
  // Width over height is rounded to one decimal, and the background is chosen from that rounded
  // value. 1080 / 1920 = 0.5625 gives 0.6, and 1080 / 2340 = 0.46 gives 0.5. 0.4 shares its
  // picture with 0.5, and 0.7 with 0.8; the ratios 0.3, 0.9 and 1.8 get an empty address.
  for (const auto& c : cases) {
    const double r = EnterAruiController::rounded_ratio(c.w, c.h);
    EXPECT_DOUBLE_EQ(r, c.rounded) << c.w << " x " << c.h;
    EXPECT_EQ(EnterAruiController::background_for(r), c.address) << c.w << " x " << c.h;
  }
}

// Each test opens its own simulated device on a temporary folder. The folder and the HTTP client
// are declared before the device, so they are destroyed after it and outlive its use of them.
class ArEntryScreen : public ::testing::Test {
 protected:
  // Launches straight into the given scene and runs two frames before checking that it is active.
  // The returned reference, and any node taken from the device, is valid until the next open() or
  // reset of device_.
  snowy::sim::Device& open(int scene, int width = 750, int height = 1334) {
    snowy::sim::DeviceOptions options = snowy::testing::device_options(folder_.path(), &http_);
    options.screen_width = width;
    options.screen_height = height;
    device_ = std::make_unique<snowy::sim::Device>(options);
    EXPECT_EQ(device_->open(), "");
    device_->launch(std::to_string(scene));
    device_->frame(2);
    EXPECT_EQ(device_->world().active_scene_index(), scene);
    return *device_;
  }
  snowy::UiNode* ui(const std::string& path) { return snowy::find_ui(device_->world(), path); }
  // Queues the click as input instead of pressing at once, so a frame must run before its effect
  // shows. The path is captured by value because the caller's string may be gone by then. A path
  // that finds no node does nothing, so a mistyped one appears as a missing effect.
  void click(const std::string& path) {
    snowy::World& world = device_->world();
    world.input().queue([&world, path] {
      if (snowy::UiNode* node = snowy::find_ui(world, path)) node->click();
    });
  }
  // Returns an empty list when the folder was never created, which is the state before the first
  // save. The order of a directory listing is unspecified, so callers compare names without
  // relying on it.
  std::vector<std::string> album() const {
    std::vector<std::string> files;
    const std::string folder = device_->services().paths.pictures + "/SnowyExpress";
    if (std::filesystem::is_directory(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    return files;
  }

  snowy::testing::TempDir folder_;
  snowy::MemoryHttpClient http_;
  std::unique_ptr<snowy::sim::Device> device_;
};

TEST_F(ArEntryScreen, LaysOutForTheScreensShapeAndLeadsHomeKeepingTheRecord) {
  snowy::sim::Device& d = open(scene_ids::kArEntry, 1080, 2340);
  EXPECT_EQ(ui("n0.n0")->url(), "ui://asccy9fntaxjx");
  EXPECT_EQ(d.world().screen().sleep_timeout, -1);
  d.wait(0.6);
  snowy::UiNode* root = d.world().find_first<snowy::UiPanel>()->root();
  // The expected height is 750 units times the screen's height over its width: 750 * 2340 / 1080 =
  // 1625.
  EXPECT_FLOAT_EQ(root->height(), 750.0f * 2340 / 1080);
  click("n2.使用须知按钮");
  d.frame(2);
  EXPECT_EQ(d.world().active_scene_index(), scene_ids::kHome);
  // The record object must survive the change of scene, so it is looked up after the home screen
  // has loaded.
  snowy::GameObject* record = d.world().find("游戏管理器");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->kept_across_loads());
}

TEST_F(ArEntryScreen, TwoQuickSavesWriteTwoPicturesAndShareOnePopUp) {
  snowy::sim::Device& d = open(scene_ids::kArEntry);
  d.wait(0.6);
  click("n2.保存识别图");
  d.frame();
  click("n2.保存识别图");
  d.frame(2);
  EXPECT_EQ(ui("n2.提示文字内容")->text(), "保存成功");
  EXPECT_TRUE(ui("n2.保存成功")->visible());
  std::vector<std::string> saved = album();
  ASSERT_EQ(saved.size(), 2u) << "each task draws its own number";
  EXPECT_NE(saved[0], saved[1]);
  for (const std::string& name : saved) EXPECT_EQ(name.rfind("SnowyExpress", 0), 0u) << name;
  // The first task hides the pop-up two seconds after it showed it (at the end of the frame of
  // the first click), while the second task still runs.
  d.frame(117);
  // The frame of the first click, the two after it and these 117 make 120 frames, and the pop-up
  // is still up. It goes in the next one.
  EXPECT_TRUE(ui("n2.保存成功")->visible());
  d.frame();
  EXPECT_FALSE(ui("n2.保存成功")->visible());
}

TEST_F(ArEntryScreen, ARefusedGalleryOrAMissingSheetShowsTheFailure) {
  snowy::sim::Device& d = open(scene_ids::kArEntry);
  d.wait(0.6);
  d.gallery().set_permission(false);
  click("n2.保存识别图");
  d.frame(2);
  EXPECT_EQ(ui("n2.提示文字内容")->text(), "保存失敗");
  // Longer than the two seconds a pop-up stays, so the second failure below starts with the first
  // one's pop-up gone.
  d.wait(2.1);
  EXPECT_FALSE(ui("n2.保存成功")->visible());

  d.gallery().set_permission(true);
  // Permission is granted again and the picture is taken away, so the missing sheet is now the one
  // reason left to fail.
  d.world().find_first<EnterAruiController>()->识别图.reset();
  click("n2.保存识别图");
  d.frame(2);
  EXPECT_EQ(ui("n2.提示文字内容")->text(), "保存失敗");
  EXPECT_TRUE(album().empty());
}

TEST_F(ArEntryScreen, TheInformationPanelFitsKnownSizesAndWidensItsContent) {
  const struct {
    int w, h;
    float width, height;
    float design_width;
  } cases[] = {
      {1080, 1920, 750, 1334, 750},   // listed, no change: portrait design
      {1080, 2400, 750, 1334, 1334},  // not listed: landscape design
      {1080, 2248, 750, 1334 + 230, 750},
      {480, 800, 750 + 50, 1334, 750},
  };
  // A listed size grows one side of the 750 x 1334 layout: 1080 x 2248 gets a height of 1334 + 230
  // = 1564, and 480 x 800 a width of 750 + 50 = 800. 1080 x 1920 and 1080 x 2400 both keep the
  // layout's size; the design width, 750 against 1334, tells the listed one from the unlisted.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    snowy::sim::Device& d = open(scene_ids::kInfoPanel, c.w, c.h);
    EXPECT_EQ(d.world().screen().orientation, snowy::ScreenOrientation::portrait);
    d.wait(0.6);
    auto* panel = d.world().find_first<snowy::UiPanel>();
    EXPECT_FLOAT_EQ(panel->root()->width(), c.width);
    EXPECT_FLOAT_EQ(panel->root()->height(), c.height);
    EXPECT_FLOAT_EQ(panel->content_scale().design_width, c.design_width);
    // The first item's content is compared with its list's actual width, not a constant, since the
    // 480 x 800 case widens the layout.
    EXPECT_FLOAT_EQ(ui("店铺_内容显示.n17")->item(0)->child("内容")->width(),
                    ui("店铺_内容显示.n17")->width());
    EXPECT_FLOAT_EQ(ui("产品_内容展示.n23")->item(0)->child("内容")->width(),
                    ui("产品_内容展示.n23")->width());
    // Destroys this device before the next round. Without it, the assignment in open() would build
    // the new device while the old one still held the same folder and HTTP client.
    device_.reset();
  }
}

}  // namespace
