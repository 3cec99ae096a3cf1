/*
 * Drives the train's controller in a small simulated scene and checks what it does to the video,
 * horn, animator, roof material, light beams, groups and wheels. Operations are invoked by name
 * through `call()` or directly, while time-based behaviour is reached by seeking the video and
 * stepping frames. Results are read from component state and from the log, so the exact log texts
 * are part of what is checked. The last test builds a bare world instead, to show that the
 * controller runs without the objects it normally works on.
 */
#include <gtest/gtest.h>

#include "app/ar_experience/wheel_rotation.h"
#include "platform/core/fields.h"
#include "tests/support/ar_panel_world.h"

namespace {

using snowy::GameObject;
using snowy::LightBeam;

// Each test on this fixture starts one frame after the train was shown, with the video already
// playing from near its start.
struct CharacterAnimationTest : snowy::testing::ArPanelWorld {
  CharacterAnimationTest() {
    add_panel();
    add_train();
    wait(0.6);  // the panel has laid itself out
    show_train();
    frame();
  }
  float horn_volume() { return ui("鸣笛")->sound_volume(); }
};

TEST_F(CharacterAnimationTest, CreationEnablesThePanelAndTakesTheMaterial) {
  EXPECT_EQ(CharacterAnimationController::animationController(world()), controller);
  EXPECT_EQ(ding_renderer->shared_material()->name(), "red roof");
  for (const char* name :
       {"重新扫描", "主页_上", "声音_关", "声音_开", "车灯_关", "车灯_开", "鸣笛"})
    EXPECT_TRUE(enabled(name)) << name;
  EXPECT_TRUE(video->is_playing());  // it starts when the train first appears
}

TEST_F(CharacterAnimationTest,
       TheHornUnlocksOnlyWhileThePlayingVideoIsBetweenTenAndThirteenSeconds) {
  // The window is open at 10 s and closed at 13 s: 10000 does nothing, 10001 and 13000 unlock,
  // 13001 is too late. At 11000 the position fits, but the paused video keeps the horn locked.
  struct Case {
    double position_ms;
    bool playing;
    bool unlocks;
  } cases[] = {{10000, true, false}, {10001, true, true},   {13000, true, true},
               {13001, true, false}, {11000, false, false}, {500, true, false}};
  for (const Case& c : cases) {
    // An unlock leaves the volume at 1 and the animator on, so both are put back and the log is
    // emptied before every case; otherwise one case could satisfy the next.
    ui("鸣笛")->set_sound_volume(0.3f);
    animator->set_enabled(false);
    log().clear();
    if (c.playing)
      video->play();
    else
      video->pause();
    video->seek(c.position_ms);
    frame();  // the watch reads the position before the media step moves it on
    EXPECT_EQ(horn_volume(), c.unlocks ? 1.0f : 0.3f) << c.position_ms;
    EXPECT_EQ(animator->enabled(), c.unlocks) << c.position_ms;
    EXPECT_EQ(log().count(snowy::LogLevel::error, "播放时长超过10秒"), c.unlocks ? 1u : 0u);
    EXPECT_EQ(log().count(snowy::LogLevel::info, "播放完毕"), c.unlocks ? 1u : 0u);
  }
}

// One second from 10500 ms ends near 11500, still inside the window, so 60 frames give 60 log
// lines. After the jump to 14000 the count stands still, yet nothing switches the animator off
// again.
TEST_F(CharacterAnimationTest, TheWatchRepeatsOnEveryFrameOfTheWindowAndLeavesTheAnimatorOn) {
  video->seek(10500);
  frame(60);  // 1 s of the window
  EXPECT_EQ(logged("播放时长超过10秒"), 60u);
  video->seek(14000);
  frame(10);
  EXPECT_TRUE(animator->enabled());
  EXPECT_EQ(logged("播放时长超过10秒"), 60u);
}

TEST_F(CharacterAnimationTest, LightLooksFollowTheTableAndOnlyTheBeamsSeenAtCreation) {
  // Beams of the scene at creation, in creation order; the train was created before them here,
  // so they are added by hand as the creation step would have found them.
  std::vector<LightBeam*> beams;
  for (const char* name : {"灯泡", "前灯", "尾灯"})
    beams.push_back(&world().create(name).add<LightBeam>());
  controller->volumetricLight.assign(beams.begin(), beams.end());
  // Shares its name with a listed beam but is not in the list. Its intensity staying at 1 shows
  // that the looks go through the stored list and do not search the scene by name.
  LightBeam& late = world().create("灯泡").add<LightBeam>();
  late.global_intensity = 1;

  controller->call("灯光_显示渐变灯光");
  // In list order: the first beam gets 8 and the other two 3, whereas the flat look below gives
  // all three 8.
  const float gradient[] = {8, 3, 3};
  for (size_t i = 0; i < beams.size(); ++i) {
    EXPECT_EQ(beams[i]->color_mode, LightBeam::ColorMode::gradient);
    EXPECT_FLOAT_EQ(beams[i]->global_intensity, gradient[i]) << i;
  }
  controller->call("灯光_显示纯色灯光");
  for (LightBeam* beam : beams) {
    EXPECT_EQ(beam->color_mode, LightBeam::ColorMode::flat);
    EXPECT_FLOAT_EQ(beam->global_intensity, 8);
  }
  EXPECT_FLOAT_EQ(late.global_intensity, 1);
  EXPECT_EQ(snowy::fields_of(*controller).get("volumetricLight"), "灯泡, 前灯, 尾灯");
}

TEST_F(CharacterAnimationTest, CreationCollectsTheActiveBeamsOfTheScene) {
  world().create("尾灯").add<LightBeam>();
  GameObject& hidden = world().create("隐藏");
  hidden.set_active(false);
  hidden.add<LightBeam>();
  // The parent is off while the controller is added and is switched on last, so both beams are in
  // place before the controller collects them. The inactive one is left out.
  GameObject& later = world().create("组二");
  later.set_active(false);
  auto& c = world().create("车", &later).add<CharacterAnimationController>();
  later.set_active(true);
  EXPECT_EQ(snowy::fields_of(c).get("volumetricLight"), "尾灯");
}

TEST_F(CharacterAnimationTest, SetRotationTakesOnlyExactTrueOrFalse) {
  // Rejected inputs must leave the flag alone. "True" starts from false and "FALSE" from true, so
  // a parser that ignored case would flip them and fail.
  struct Case {
    snowy::OperationArgs args;
    bool before, after;
  } cases[] = {{{"false"}, true, false}, {{"true"}, false, true}, {{"True"}, false, false},
               {{"FALSE"}, true, true},  {{""}, true, true},      {{}, false, false}};
  for (const Case& c : cases) {
    controller->IsRotation = c.before;
    controller->call("SetRotation", c.args);
    EXPECT_EQ(controller->IsRotation, c.after) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST_F(CharacterAnimationTest, GroupsSwitchOneForTheOther) {
  controller->call("InitializeRoleDisplayStatusFalse");
  EXPECT_FALSE(first->active_self());
  EXPECT_TRUE(second->active_self());
  controller->call("InitializeRoleDisplayStatusTrue");
  EXPECT_TRUE(first->active_self());
  EXPECT_FALSE(second->active_self());
}

TEST_F(CharacterAnimationTest, ReplayRestartsTheVideoAndTheRoofButNotTheAnimation) {
  video->seek(12000);
  frame();
  ASSERT_TRUE(animator->enabled());
  // A different material makes the restore visible; with the red roof still on, the check after
  // the replay would prove nothing.
  ding_renderer->set_shared_material(snowy::make_material(snowy::Shader::standard, {}, "gold"));
  video->pause();
  controller->call("Replay");
  EXPECT_TRUE(video->is_playing());
  // Exactly 0 holds because no frame is stepped between the replay and this check.
  EXPECT_DOUBLE_EQ(video->position_ms(), 0);
  EXPECT_EQ(ding_renderer->shared_material()->name(), "red roof");
  EXPECT_TRUE(animator->enabled());
  EXPECT_EQ(log().lines().back().text, "重新播放");
  controller->call("PlayMusic");
  EXPECT_EQ(log().lines().back().text, "关闭了停车鸣笛功能");
}

// 60 frames of 10 degrees make 600, which is 240 after one full turn. If the wheel ignored the
// flag, the 7 later frames would carry it on to 310.
TEST_F(CharacterAnimationTest, AWheelTurnsTenDegreesAFrameWhileTheControllerLetsIt) {
  GameObject& wheel = world().create("车轮", train);
  wheel.add<WheelRotation>();
  frame(60);  // one second at 60 frames per second: 600 degrees
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(wheel.local_euler_angles()),
                                         "0 0 240", snowy::FieldKind::degrees))
      << snowy::format_field_value(wheel.local_euler_angles());
  controller->SetRotation("false");
  frame(7);
  EXPECT_TRUE(snowy::field_value_matches(snowy::format_field_value(wheel.local_euler_angles()),
                                         "0 0 240", snowy::FieldKind::degrees));
}

TEST_F(CharacterAnimationTest, AWheelIsStillOnceTheControllerIsGone) {
  // Created outside the train, so it survives when the train is destroyed.
  GameObject& wheel = world().create("车轮");
  wheel.add<WheelRotation>();
  world().destroy(*train);
  frame();  // the train goes at the end of this frame
  // Taken after the frame that removes the train, so a last turn within that frame would not
  // count. The wheel turns about z, which shows in the z and w parts compared below.
  const snowy::Quat before = wheel.local_rotation;
  frame(10);
  EXPECT_FALSE(CharacterAnimationController::animationController(world()));
  EXPECT_EQ(wheel.local_rotation.z, before.z);
  EXPECT_EQ(wheel.local_rotation.w, before.w);
}

TEST(CharacterAnimationAlone, WithoutAPanelOrVideoTheControllerStillRuns) {
  snowy::World world;
  snowy::Log log;
  snowy::Services services;
  services.log = &log;
  snowy::install_services(world, services);
  auto& c = world.create("雪夜快线").add<CharacterAnimationController>();
  for (int i = 0; i < 3; ++i) world.step(1.0 / 60);
  // These calls have no video, beams or groups to act on; they pass by returning normally, and the
  // replay still logs its line.
  c.Replay();
  c.灯光_显示渐变灯光();
  c.InitializeRoleDisplayStatusFalse();
  EXPECT_TRUE(log.contains(snowy::LogLevel::error, "重新播放"));
  // Ends the world while the log and services still exist; as locals declared after it, they are
  // destroyed before it.
  world.quit();
}

}  // namespace
