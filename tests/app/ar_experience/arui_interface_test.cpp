/*
 * Runs the AR panel in a simulated world: the fixture supplies scenes, a tracker and partner
 * addresses, and the tests click buttons by name, advance time with wait() or frame(), and read
 * back button states, sound, lights, opened links and the active scene. Timing matters, because
 * the panel starts in phases and shows its buttons only shortly before 2.55 seconds, hence the
 * waits of 2.6. The train group is picked up some frames after it appears, so tests that need it
 * run a few more frames. The last test uses a bare world without the fixture.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/ar_experience/detach_from_ar_zone.h"
#include "app/ar_rig/game_get_color_updata.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/fields.h"
#include "platform/ui/ui_input.h"
#include "tests/support/ar_panel_world.h"

namespace {

using snowy::GameObject;

// Order matters in both lists: enabled_buttons() reports names in this order and the tests compare
// whole vectors.
const std::vector<std::string> kArButtons = {"声音_关", "声音_开", "车灯_关",
                                             "车灯_开", "鸣笛",    "重新扫描"};
const std::vector<std::string> kPageButtons = {"帮助_上", "帮助_下", "关于_上",
                                               "关于_下", "主页_上", "主页_下"};

struct PanelTest : snowy::testing::ArPanelWorld {
  snowy::ar::TrackedImageManager* tracking = nullptr;

  PanelTest() {
    // Nearly empty scenes; the tests about leaving the screen check for indices 1 and 3.
    world().register_scene(1, "Home", [](snowy::World& w) { w.create("Home"); });
    world().register_scene(3, "ScanAndSubmit", [](snowy::World& w) { w.create("Scan"); });
    GameObject& origin = world().create("AR Session Origin");
    tracking = &origin.add<snowy::ar::TrackedImageManager>();
    // Off at first, so that the start-up test can see the panel switch it on.
    tracking->set_enabled(false);
    // One https and one http address, so the link test covers both accepted schemes. The panel is
    // added last, when scenes, tracker and addresses are in place.
    services().config.partner_page_1 = "https://family.example/services";
    services().config.partner_page_2 = "http://www.example/about";
    add_panel();
  }

  // The buttons that are enabled now, of the AR and page buttons.
  std::vector<std::string> enabled_buttons() {
    std::vector<std::string> out;
    for (const auto& list : {kArButtons, kPageButtons})
      for (const std::string& name : list)
        if (enabled(name)) out.push_back(name);
    return out;
  }
  // False when the node does not exist or refuses the click, as a greyed button does.
  bool click(const std::string& name) {
    snowy::UiNode* n = ui(name);
    return n && n->click();
  }
  // Leaves the panel fully started with the train found. The component added to the group later
  // sets the train free: tests that wait another 3.5 seconds find it without a parent.
  void start_with_train() {
    add_train();
    group->add<脱离AR识别区>();
    wait(2.6);
    show_train();
    frame(3);  // the panel finds the group, then its parts
  }
};

TEST_F(PanelTest, StartUpGoesThroughItsPhases) {
  // The waits add up to 0.4, 0.6, 2.4 and 2.55 seconds, which pins the moment the buttons appear
  // between the last two.
  wait(0.4);
  for (const std::string& name : kArButtons) {
    EXPECT_FALSE(ui(name)->visible()) << name;  // the package hides them at first
    EXPECT_TRUE(ui(name)->enabled()) << name;
  }
  EXPECT_EQ(world().screen().sleep_timeout, snowy::Screen::kNeverSleep);
  wait(0.2);  // 0.6 s: laid out, AR buttons greyed, still hidden
  for (const std::string& name : kArButtons) EXPECT_FALSE(ui(name)->enabled()) << name;
  EXPECT_FALSE(ui("帮助_下")->visible());
  EXPECT_FALSE(tracking->enabled());
  EXPECT_EQ(ui_camera->culling_mask, 0u);
  wait(1.8);  // 2.4 s
  EXPECT_FALSE(ui("帮助_下")->visible());
  EXPECT_FALSE(tracking->enabled());
  wait(0.15);  // 2.55 s: SetUIActio ran
  for (const char* name :
       {"车灯_关", "车灯_开", "鸣笛", "声音_关", "声音_开", "重新扫描", "主页_下", "主页_上",
        "关于_下", "帮助_下", "半透明背景", "关于_上", "帮助_上", "n17", "帮助说明"})
    EXPECT_TRUE(ui(name)->visible()) << name;
  EXPECT_TRUE(tracking->enabled());
  EXPECT_EQ(ui_camera->culling_mask, 32u);
  EXPECT_EQ(enabled_buttons(), kPageButtons);  // no train yet: AR buttons visible but greyed
  EXPECT_FLOAT_EQ(panel->Main->height(), 1334.0f / 750.0f * panel->Main->width());
}

TEST_F(PanelTest, TheMiddleOfTheScreenIsLeftToTheTrain) {
  wait(2.6);  // every button shown
  // Where the train stands: between the title bar and the button bar, left of the submit button.
  for (float x = 20; x <= 730; x += 10)
    for (float from_top = 230; from_top <= 960; from_top += 10)
      ASSERT_FALSE(snowy::is_over_ui(world(), {x, 1334 - from_top})) << x << ", " << from_top;
  // A point that must hit the UI, proving that the check above can fail at all.
  EXPECT_TRUE(snowy::is_over_ui(world(), {434, 1334 - 1160}));  // 开车灯 on the button bar
}

TEST_F(PanelTest, MainHeightFollowsTheScreenRatio) {
  world().screen().width = 1080;
  world().screen().height = 2340;
  wait(0.6);
  // 2340 / 1080 * 750 = 1625: the width stays 750 and the height follows the screen.
  EXPECT_FLOAT_EQ(panel->Main->height(), float(2340.0 / 1080.0 * 750));
}

TEST_F(PanelTest, TheTrainEnablesTheArButtonsAndTheLookupFindsItsParts) {
  // Created before the panel's lookup runs, so that the music field has something to find.
  world().create("背景音乐").add<snowy::AudioSource>();
  start_with_train();
  std::vector<std::string> all = kArButtons;
  all.insert(all.end(), kPageButtons.begin(), kPageButtons.end());
  EXPECT_EQ(enabled_buttons(), all);
  // Reads the panel's fields by name as text: an object shows as its name, a list as names joined
  // by a comma and a space.
  snowy::Fields fields = snowy::fields_of(*panel);
  EXPECT_EQ(fields.get("组"), "组");
  EXPECT_EQ(fields.get("GmmeS"), "雪夜快线, 音频播放");
  EXPECT_EQ(fields.get("火车鸣笛和视频音乐"), "雪夜快线");
  EXPECT_EQ(fields.get("背景音乐"), "背景音乐");
}

// Each page greys every AR and page button but its own two; each close gives the others back,
// and the AR buttons only while the train group is there.
TEST_F(PanelTest, PagesGreyExactlyTheirListsAndClosesGiveThemBack) {
  // `closes` holds every way out of a page; the home page has two, so each pass makes four round
  // trips. `own` follows the order of kPageButtons.
  struct Page {
    const char* open;
    std::vector<const char*> closes;
    std::vector<std::string> own;
  } pages[] = {{"帮助_下", {"帮助_上"}, {"帮助_上", "帮助_下"}},
               {"关于_下", {"关于_上"}, {"关于_上", "关于_下"}},
               {"主页_下", {"主页_上", "取消"}, {"主页_上", "主页_下"}}};
  std::vector<std::string> all = kArButtons;
  all.insert(all.end(), kPageButtons.begin(), kPageButtons.end());

  // The pass without the train has to come first, since the train stays in the world once added.
  for (bool with_train : {false, true}) {
    if (with_train)
      start_with_train();
    else
      wait(2.6);
    for (const Page& page : pages)
      for (const char* close : page.closes) {
        ASSERT_TRUE(click(page.open)) << page.open;
        EXPECT_EQ(enabled_buttons(), page.own) << page.open << (with_train ? " with" : " without");
        ASSERT_TRUE(click(close)) << close;
        EXPECT_EQ(enabled_buttons(), with_train ? all : kPageButtons) << close;
      }
  }
}

TEST_F(PanelTest, RescanLocksItsButtonForThreeSeconds) {
  start_with_train();
  // Long enough for the train to leave the group, without which a rescan does nothing.
  wait(3.5);
  GameObject* train = world().find("雪夜快线");
  ASSERT_EQ(train->parent(), nullptr);  // free
  ASSERT_TRUE(click("重新扫描"));
  EXPECT_EQ(train->parent(), group);  // back on the sheet
  EXPECT_FALSE(enabled("重新扫描"));
  // 1 + 1.9 = 2.9 seconds after the click the button is still locked, and at 3.05 it is back,
  // which brackets the three seconds.
  wait(1);
  EXPECT_FALSE(click("重新扫描"));  // impossible while locked
  wait(1.9);
  EXPECT_FALSE(enabled("重新扫描"));
  // The Ref turns false once its object is destroyed, so it can be checked after the raw pointer
  // `train` is no longer valid.
  snowy::Ref<GameObject> held(train);
  world().destroy(*group);  // the group goes, and the train on it: the button still comes back
  wait(0.15);
  EXPECT_FALSE(held);
  EXPECT_TRUE(enabled("重新扫描"));
  EXPECT_TRUE(ui("重新扫描")->touchable());
}

TEST_F(PanelTest, RescanWithoutTheFreeModelDoesNothing) {
  // The group lacks the component that frees the train, so the click is accepted but starts no
  // lock.
  add_train();
  wait(2.6);
  show_train();
  frame(3);
  ASSERT_TRUE(click("重新扫描"));
  EXPECT_TRUE(enabled("重新扫描"));
}

TEST_F(PanelTest, SoundButtonsMuteTheSourcesAndSilenceTheVideo) {
  auto& music = world().create("背景音乐").add<snowy::AudioSource>();
  add_train();
  wait(2.6);
  show_train();
  // Before the lookup found the sources: nothing is muted, the video is silenced all the same.
  ui("声音_关")->set_enabled(true);
  // The button was enabled by hand because it stays greyed until the panel finds the train, and no
  // frame has run since the train was shown.
  ASSERT_TRUE(click("声音_关"));
  EXPECT_FALSE(music.mute);
  EXPECT_FALSE(train_sound->mute);
  EXPECT_FLOAT_EQ(video->volume(), 0);
  // These frames let the lookup find both sources, so the next click on 声音_关 mutes them too.
  frame(3);
  ASSERT_TRUE(click("声音_开"));
  EXPECT_FLOAT_EQ(video->volume(), 1);
  ASSERT_TRUE(click("声音_关"));
  EXPECT_TRUE(music.mute);
  EXPECT_TRUE(train_sound->mute);
  ASSERT_TRUE(click("声音_开"));
  EXPECT_FALSE(music.mute);
  EXPECT_FALSE(train_sound->mute);
}

TEST_F(PanelTest, LightButtonsSwitchTheTrainLights) {
  start_with_train();
  auto& lights = train->add<GameGetColorUpdata>();
  auto& beam = world().create("Headlamp Beam", train).add<snowy::LightBeam>();
  // Starts off, so that the first click has to change something.
  beam.set_enabled(false);
  lights.volumetricLights.push_back(&beam);
  ASSERT_TRUE(click("车灯_开"));
  EXPECT_TRUE(beam.enabled());
  ASSERT_TRUE(click("车灯_关"));
  EXPECT_FALSE(beam.enabled());
}

// While the camera starts, a bar under the notice runs; it goes with the notice.
TEST_F(PanelTest, ABarRunsWhileTheCameraStarts) {
  wait(0.6);
  ASSERT_TRUE(ui("启动进度"));
  // Only a change of width is checked, not a direction or an amount. The waits end at 2.9 seconds,
  // after the buttons have appeared.
  const float first = ui("启动进度")->width();
  wait(0.3);
  EXPECT_NE(ui("启动进度")->width(), first);
  EXPECT_GT(ui("启动进度")->width(), 0);
  wait(2.0);
  EXPECT_FALSE(ui("启动进度")->shown());
  EXPECT_FALSE(ui("启动提示")->shown());
}

// Each pair of buttons shows which of its states is on: that button wears a gold ring.
TEST_F(PanelTest, TheSoundAndLightButtonsShowWhichStateIsOn) {
  start_with_train();
  // Gives the light buttons a component to switch; it needs no beams here, as only the rings are
  // checked.
  train->add<GameGetColorUpdata>();
  const snowy::Rgba gold{255, 206, 64, 255};
  auto ringed = [&](const char* name) { return ui(name)->style().stroke == gold; };
  EXPECT_TRUE(ringed("声音_开"));  // nothing is muted at start
  EXPECT_FALSE(ringed("声音_关"));
  ASSERT_TRUE(click("声音_关"));
  EXPECT_TRUE(ringed("声音_关"));
  EXPECT_FALSE(ringed("声音_开"));
  ASSERT_TRUE(click("车灯_开"));
  EXPECT_TRUE(ringed("车灯_开"));
  EXPECT_FALSE(ringed("车灯_关"));
  ASSERT_TRUE(click("车灯_关"));
  EXPECT_TRUE(ringed("车灯_关"));
  EXPECT_FALSE(ringed("车灯_开"));
  EXPECT_TRUE(ringed("声音_关"));  // the pairs do not touch each other
}

TEST_F(PanelTest, TheHornPlaysAtThePackagesScaleUntilUnlocked) {
  start_with_train();
  ASSERT_TRUE(click("鸣笛"));
  EXPECT_EQ(log().lines().back().text, "鸣笛");
  // The only change between the two clicks, so the step in volume from 0.3 to 1.0 comes from it.
  // Sounds are recorded in order, the locked one first.
  panel->开启鸣笛功能();
  ASSERT_TRUE(click("鸣笛"));
  ASSERT_EQ(media().played_click_sounds().size(), 2u);
  EXPECT_FLOAT_EQ(media().played_click_sounds()[0].volume_scale, 0.3f);
  EXPECT_FLOAT_EQ(media().played_click_sounds()[1].volume_scale, 1.0f);
}

TEST_F(PanelTest, PartnerLinksOpenOnlyWebAddresses) {
  wait(2.6);
  ASSERT_TRUE(click("关于_下"));
  ASSERT_TRUE(click("暖心之家"));
  ASSERT_TRUE(click("晨光关怀社"));
  EXPECT_EQ(browser().opened(), (std::vector<std::string>{"https://family.example/services",
                                                          "http://www.example/about"}));
  // A script, a local file, an empty text and a host with a space: each is refused and quoted in
  // the log. The address is changed while the panel runs, so it has to be read at each click.
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "", "https://a b"}) {
    services().config.partner_page_1 = bad;
    ASSERT_TRUE(click("暖心之家"));
    EXPECT_EQ(log().lines().back().text, "AruiInterface: refused to open \"" + std::string(bad) +
                                             "\": not an http or https address");
  }
  // Still the two good addresses from before; no refused one reached the browser.
  EXPECT_EQ(browser().opened().size(), 2u);
}

TEST_F(PanelTest, GoHomeLoadsTheHomeScreen) {
  wait(2.6);
  ASSERT_TRUE(click("主页_下"));
  ASSERT_TRUE(click("回主页"));
  // The scene change is checked after one more frame, not straight after the click.
  frame();
  EXPECT_EQ(world().active_scene_index(), 1);
}

TEST_F(PanelTest, LeavingForSubmissionTakesTheFreeTrainAlong) {
  start_with_train();
  wait(3.5);
  GameObject* free_train = world().find("雪夜快线");
  ASSERT_EQ(free_train->parent(), nullptr);
  free_train->keep_across_loads();  // would survive the load unless destroyed first
  panel->call("AR切换场景");
  frame();
  EXPECT_EQ(world().active_scene_index(), 3);
  // Inactive objects are searched too, so a train that was merely hidden would still fail the
  // test.
  EXPECT_EQ(world().find_including_inactive("雪夜快线"), nullptr);
}

TEST_F(PanelTest, LeavingWithoutTheFreeModelDestroysNothing) {
  GameObject& kept = world().create("组");
  // Carries the group's name and tag and survives loads, so if it were missing afterwards, the
  // panel would have destroyed it.
  kept.set_tag("组");
  kept.keep_across_loads();
  wait(1);
  panel->AR切换场景();
  frame();
  EXPECT_EQ(world().active_scene_index(), 3);
  EXPECT_NE(world().find("组"), nullptr);
}

TEST(PanelAlone, WithoutItsScreenPackageThePanelSaysSoAndNothingBreaks) {
  snowy::World world;
  snowy::Log log;
  snowy::Services services;
  services.log = &log;
  snowy::install_services(world, services);
  auto& panel = world.create("UIPanel").add<AruiInterface>();
  // 200 steps of 1/60 second are about 3.3 seconds, past the 2.55 by which a normal start is
  // finished, so the timed phases come due without a screen.
  for (int i = 0; i < 200; ++i) world.step(1.0 / 60);
  EXPECT_TRUE(log.contains(snowy::LogLevel::error, "AruiInterface: the screen package is missing"));
  // Called directly, since there are no buttons to reach them through; the test passes if none of
  // them crashes.
  panel.AfterRecognition();
  panel.开启鸣笛功能();
  panel.PressTheKeyToResumeUse();
  panel.SetUIActio();
  world.quit();
}

}  // namespace
