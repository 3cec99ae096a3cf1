/*
 * Follows a button click from the UI tree to the sound it plays. The first test puts a recording
 * player on a bare tree; the others attach the tree to a UiPanel, which passes its clicks to the
 * World's MediaSystem, and read back what that recorded. The last loads a package from temporary
 * assets to cover found, missing and undeclared sound files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media_fixture.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

TEST(ClickSound, AClickThatHappensPlaysTheButtonsSoundAtItsScale) {
  UiNode root(UiKind::component, "root");
  UiNode& horn = root.add_child(std::make_unique<UiNode>(UiKind::button, "鸣笛"));
  UiNode& quiet = root.add_child(std::make_unique<UiNode>(UiKind::button, "静"));
  horn.set_sound("ui://arpanel/horn");
  horn.set_sound_volume(0.3f);
  std::vector<std::pair<std::string, float>> played;
  // Set on the root alone, yet it receives the clicks of the child buttons.
  root.set_click_sound_player([&](const std::string& a, float v) { played.emplace_back(a, v); });

  EXPECT_TRUE(horn.click());
  EXPECT_TRUE(quiet.click());  // no sound of its own
  horn.set_enabled(false);
  // The disabled click adds no entry, so the two entries expected below come from the first click
  // and the one after enabling again.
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
  // The reference stays valid after the move below, because only ownership of the root passes to
  // the panel and the nodes stay where they are.
  UiNode& horn = root->add_child(std::make_unique<UiNode>(UiKind::button, "鸣笛"));
  horn.set_sound("ui://arpanel/horn_sound");
  horn.set_sound_volume(0.3f);
  world.create("UIPanel").add<UiPanel>().set_root(std::move(root));
  // 30 frames are 0.5 s, the time the record must carry.
  frame(30);
  horn.click();
  ASSERT_EQ(media.played_click_sounds().size(), 1u);
  EXPECT_EQ(media.played_click_sounds()[0].address, "ui://arpanel/horn_sound");
  EXPECT_FLOAT_EQ(media.played_click_sounds()[0].volume_scale, 0.3f);
  EXPECT_NEAR(media.played_click_sounds()[0].time, 0.5, 1e-9);
}

// A package's sounds name WAV files in the streaming assets: a click plays the clip; an address
// without a file, or a file that is missing, clicks silently, logged once per address.
TEST_F(MediaTest, ClickSoundsPlayThePackagesClipsAndMissingOnesAreLoggedOnce) {
  testing::TempDir assets;
  std::filesystem::create_directories(assets / "ui");
  std::filesystem::create_directories(assets / "media");
  // Copied so that the decoded clip's samples can be compared with the ones written to disk.
  AudioClip beep = *tone(0.1);
  ASSERT_EQ(write_all(assets / "media/beep.wav", encode_wav(beep)), "");
  // Three cases: beep has a file, gone names a file that is not written, and unnamed uses an
  // address the sounds table lacks. File paths are relative to the assets directory.
  const std::string package = R"({"sounds": {
      "ui://p/beep": {"file": "media/beep.wav"}, "ui://p/gone": {"file": "media/gone.wav"}},
    "children": [{"kind": "button", "name": "beep", "sound": "ui://p/beep", "sound_volume": 0.3},
                 {"kind": "button", "name": "gone", "sound": "ui://p/gone"},
                 {"kind": "button", "name": "unnamed", "sound": "ui://p/unnamed"}]})";
  ASSERT_EQ(write_text(assets / "ui/p.json", package), "");
  GameObject& object = world.create("UIPanel");
  object.set_active(false);  // the panel loads its package as it wakes
  auto& panel = object.add<UiPanel>();
  // The directory and the package name must be set before the object is activated, since waking
  // resolves them to ui/p.json.
  panel.assets_dir = assets.path();
  panel.package = "p";
  object.set_active(true);
  ASSERT_NE(panel.root(), nullptr) << panel.load_error();
  // The second round repeats the silent clicks, to show that their errors are not logged again.
  for (int round = 0; round < 2; ++round)
    for (const char* name : {"beep", "gone", "unnamed"}) ASSERT_TRUE(panel.find(name)->click());

  const std::vector<PlayedClickSound>& played = media.played_click_sounds();
  ASSERT_EQ(played.size(), 6u);
  for (int round = 0; round < 2; ++round) {
    // Each round adds three records in button order, so round r starts at index 3 * r: 0 and 3 are
    // beep, 1 and 4 gone, 2 and 5 unnamed. Silent clicks are recorded too, with a null clip.
    ASSERT_NE(played[3 * round].clip, nullptr);
    EXPECT_EQ(played[3 * round].clip->name, "beep.wav");
    EXPECT_EQ(played[3 * round].clip->samples, beep.samples);
    EXPECT_FLOAT_EQ(played[3 * round].volume_scale, 0.3f);
    EXPECT_EQ(played[3 * round + 1].clip, nullptr);
    EXPECT_EQ(played[3 * round + 2].clip, nullptr);
  }
  std::vector<std::string> errors;
  for (const LogLine& line : log.lines())
    if (line.level == LogLevel::error) errors.push_back(line.text);
  // Four silent clicks but two addresses, so two errors, in the order the addresses were first
  // clicked.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("click sound \"ui://p/gone\" is silent"), std::string::npos)
      << errors[0];
  EXPECT_NE(errors[0].find("gone.wav"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "click sound \"ui://p/unnamed\" is silent: no sound file");
}

}  // namespace
}  // namespace snowy
