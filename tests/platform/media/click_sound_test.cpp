#include <gtest/gtest.h>

#include "media_fixture.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

TEST(ClickSound, AClickThatHappensPlaysTheButtonsSoundAtItsScale) {
  UiNode root(UiKind::component, "root");
  UiNode& horn = root.add_child(std::make_unique<UiNode>(UiKind::button, "鸣笛"));
  UiNode& quiet = root.add_child(std::make_unique<UiNode>(UiKind::button, "静"));
  horn.set_sound("ui://arpanel/horn");
  horn.set_sound_volume(0.3f);
  std::vector<std::pair<std::string, float>> played;
  root.set_click_sound_player([&](const std::string& a, float v) { played.emplace_back(a, v); });

  EXPECT_TRUE(horn.click());
  EXPECT_TRUE(quiet.click());  // no sound of its own
  horn.set_enabled(false);
  EXPECT_FALSE(horn.click());  // greyed: no click, no sound
  horn.set_enabled(true);
  horn.set_sound_volume(1);
  horn.click();
  EXPECT_EQ(played, (std::vector<std::pair<std::string, float>>{{"ui://arpanel/horn", 0.3f},
                                                                {"ui://arpanel/horn", 1.0f}}));
}

using testing::MediaTest;

TEST_F(MediaTest, PanelClickSoundsGoToTheWorldsMedia) {
  auto root = std::make_unique<UiNode>(UiKind::component, "root");
  UiNode& horn = root->add_child(std::make_unique<UiNode>(UiKind::button, "鸣笛"));
  horn.set_sound("ui://arpanel/horn_sound");
  horn.set_sound_volume(0.3f);
  world.create("UIPanel").add<UiPanel>().set_root(std::move(root));
  frame(30);
  horn.click();
  ASSERT_EQ(media.played_click_sounds().size(), 1u);
  EXPECT_EQ(media.played_click_sounds()[0].address, "ui://arpanel/horn_sound");
  EXPECT_FLOAT_EQ(media.played_click_sounds()[0].volume_scale, 0.3f);
  EXPECT_NEAR(media.played_click_sounds()[0].time, 0.5, 1e-9);
}

}  // namespace
}  // namespace snowy
