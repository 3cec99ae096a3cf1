// The ride scenes as built: what they hold, and the trigger components driven by the physics.

#include <gtest/gtest.h>

#include "app/exhibition/camera_controller.h"
#include "app/exhibition/underwater_view_controller.h"
#include "app/exhibition/video_completion_event_detection.h"
#include "platform/media/video_player.h"
#include "platform/physics/physics_system.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "tests/app/exhibition/ride_fixture.h"

namespace exhibition_test {
namespace {

// Five scenes are driven by one screen class, so each reference the screen holds is compared with
// the object found in the world by tag or name. The scene name is streamed into the checks because
// the loop would otherwise not say which scene failed.
TEST_F(Ride, EveryRideSceneHoldsWhatItsScreenNeeds) {
  for (const char* scene : {"欢欣站", "感恩站", "希望站", "展覽地圖1", "展覽地圖2"}) {
    open(scene);
    ExhibitionUI& s = *screen();
    // This has to be an ASSERT: the loop below indexes four entries and would read past the end of
    // a shorter list.
    ASSERT_EQ(s.Cameras.size(), 4u) << scene;
    for (int i = 0; i < 4; ++i) {
      snowy::GameObject& camera = s.Cameras[size_t(i)]->object();
      EXPECT_EQ(camera.name(), "摄像头" + std::to_string(i + 1)) << scene;
      EXPECT_NE(camera.get<snowy::Collider>(), nullptr) << scene;
    }
    snowy::GameObject* ride = world().find_with_tag("场景");
    ASSERT_NE(ride, nullptr) << scene;
    EXPECT_EQ(s.场景动画.get(), ride->get<snowy::Animator>()) << scene;
    EXPECT_EQ(s.Get图片动态获取更新.get(), ride->get<图片动态获取更新>()) << scene;
    snowy::GameObject* train = world().find("雪夜快线");
    ASSERT_NE(train, nullptr) << scene;
    EXPECT_EQ(train->get<snowy::Renderer>()->shared_material(), s.material) << scene;
    const float lap = s.场景动画->clip->length;
    EXPECT_TRUE(lap >= 20 && lap <= 40) << scene;
    EXPECT_NE(s.火车鸣笛.get(), nullptr) << scene;
    for (const char* volume : {"入水", "水下", "出水"})
      EXPECT_NE(world().find(volume), nullptr) << scene;
    // Compares two truth values, so the object must be present in 欢欣站 and absent from the other
    // four scenes.
    EXPECT_EQ(world().find("鏡頭二") != nullptr, std::string(scene) == "欢欣站") << scene;
  }
}

TEST_F(Ride, ALapCarriesTheRideCameraThroughTheWater) {
  open("欢欣站");
  wait(7.1);
  device_->set_frame_time(1.0 / 20);  // coarser frames; the physics keeps its fixed step
  bool underwater_seen = false, splash_seen = false;
  // 600 frames of 1/20 s make 30 seconds of riding. The overlays show for part of that time, so
  // each flag collects with |= what single frames saw.
  for (int i = 0; i < 30 * 20; ++i) {
    frame();
    underwater_seen |= shown("水底效果");
    splash_seen |= shown("GIF_进水面");
  }
  EXPECT_TRUE(underwater_seen);
  EXPECT_TRUE(splash_seen);
  EXPECT_TRUE(logged("相机离开"));
  EXPECT_FALSE(shown("水底效果")) << "back on land";
  EXPECT_FALSE(shown("GIF_进水面"));
  EXPECT_FALSE(shown("GIF_出水面")) << "the bank volume takes the splash away";
}

TEST_F(Ride, TheCameraControllerSwitchesTheOverlaysAsItsVolumeSays) {
  open("感恩站");
  snowy::GameObject& volume = *world().find("入水");
  volume.get<摄像头控制器>()->set_enabled(false);  // only the test's own controller hears
  auto& controller = volume.add<摄像头控制器>();
  struct Case {
    const char* state;
    bool underwater_flag;
    const char* tunnel;
    bool switch_flag;
    bool underwater, in, out;
  } cases[] = {
      {"进入水里", false, "", false, true, false, false},
      {"离开水", true, "", false, false, false, false},
      {"别的", false, "", false, false, false, false},  // not a water state: unchanged (hidden)
      {"", false, "隧道进入水中", false, false, true, false},
      {"", false, "隧道进入水中", true, false, false, false},
      {"", false, "从水中离开", false, false, false, true},
      {"", false, "从水中离开", true, false, false, false},
  };
  // The underwater overlay starts hidden and both splashes start visible. A true in the first
  // expected column must therefore be switched on by the controller, and a false in the other two
  // must be switched off. The row 隧道进入水中 with the switch off keeps the entry splash and hides the
  // exit one; with the switch on, both go.
  for (const Case& c : cases) {
    ui("水底效果").set_visible(false);
    ui("GIF_进水面").set_visible(true);
    ui("GIF_出水面").set_visible(true);
    controller.状态 = c.state;
    controller.水下效果 = c.underwater_flag;
    controller.隧道中的状态 = c.tunnel;
    controller.摄像头开关 = c.switch_flag;
    // The event is reported straight to the volume's object, so no camera has to travel there. The
    // overlays are read two frames later.
    snowy::PhysicsSystem::of(world()).report(controller.object(), snowy::TriggerEventKind::enter);
    frame(2);
    EXPECT_EQ(shown("水底效果"), c.underwater) << c.state << c.tunnel;
    EXPECT_EQ(shown("GIF_进水面"), c.in) << c.state << c.tunnel;
    EXPECT_EQ(shown("GIF_出水面"), c.out) << c.state << c.tunnel;
  }
}

TEST_F(Ride, TheUnderwaterControllerShowsWhileInsideAndTurnsOnLeaving) {
  open("希望站");
  snowy::GameObject& volume = *world().find("水下");
  auto& physics = snowy::PhysicsSystem::of(world());
  // The flag inverts both events: with false, staying shows the overlay and leaving hides it; with
  // true, staying hides it and leaving shows it.
  for (bool flag : {false, true}) {
    volume.get<水下画面控制器>()->水下效果 = flag;
    physics.report(volume, snowy::TriggerEventKind::stay);
    frame(2);
    EXPECT_EQ(shown("水底效果"), !flag);
    physics.report(volume, snowy::TriggerEventKind::exit);
    frame(2);
    EXPECT_EQ(shown("水底效果"), flag);
    EXPECT_EQ(log().lines().back().text, "相机离开");
  }
}

TEST_F(Ride, TheStationScreensFilmReportsItsEnd) {
  open("感恩站");
  auto* detector = world().find_first<VideoCompletionEventDetection>();
  ASSERT_NE(detector, nullptr);
  snowy::VideoPlayer& player = *detector->video2;
  EXPECT_TRUE(player.is_playing());
  // Starts 100 ms before the end, so the 0.2 s wait below crosses it. The count of one also rules
  // out a repeated report in the frames after the end.
  player.seek(player.duration_ms() - 100);
  EXPECT_FALSE(log().contains(snowy::LogLevel::info, "播放完毕"));
  wait(0.2);
  EXPECT_EQ(log().count(snowy::LogLevel::info, "播放完毕"), 1u);
}

}  // namespace
}  // namespace exhibition_test
