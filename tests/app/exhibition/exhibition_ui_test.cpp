/*
 * Runs the ride screen on a simulated device and checks what a visitor would see and hear:
 * cameras, departures, laps, entry lookups, the train's picture, the drawer and station changes. A
 * test usually scripts the server's answers first, then opens a scene, since open already runs the
 * start lookup within its three frames. After that it presses UI nodes or calls component methods
 * and steps frames, because replies arrive in later frames. Results are read from the UI, the
 * entry record, the train's material, the request list and the log, where the screen's messages
 * are looked up at error level.
 */
#include "app/exhibition/exhibition_ui.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include "platform/core/fields.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_node.h"
#include "tests/app/exhibition/ride_fixture.h"

namespace exhibition_test {
namespace {

// The free-camera checks depend on this scene; 感恩站 does not log the line that wakes it.
constexpr const char* kStart = "欢欣站";

// Which ride camera is active: 1..4, or 0 when none or several are.
int active_camera(ExhibitionUI& screen) {
  int active = 0;
  // A second active camera turns the result to -1, and a third keeps it there: cameras 2 and 4
  // give 2, then -1, and so 0.
  for (size_t i = 0; i < screen.Cameras.size(); ++i)
    if (screen.Cameras[i]->object().active_self()) active = active ? -1 : int(i) + 1;
  return active < 0 ? 0 : active;
}

TEST_F(Ride, ArrowsCycleTheCamerasBothWaysFromCameraOne) {
  open(kStart);
  EXPECT_EQ(active_camera(*screen()), 1);
  EXPECT_EQ(ui("摄像头左").icon(), "ui://45n4zr2qm73dd");
  EXPECT_EQ(ui("摄像头右").icon(), "ui://45n4zr2qm73du");
  EXPECT_EQ(ui("摄像头左").find_descendant("icon")->url(), "ui://45n4zr2qm73dd");

  // Goes once round to the right and once to the left, wrapping at both ends. The icon pair
  // belongs to the camera reached, not to the arrow pressed: camera 4 shows the same two either
  // way.
  struct Step {
    const char* arrow;
    int camera;
    const char *left, *right;
  } steps[] = {
      {"摄像头右", 2, "ui://45n4zr2qm73d9", "ui://45n4zr2qm73dc"},
      {"摄像头右", 3, "ui://45n4zr2qm73db", "ui://45n4zr2qm73de"},
      {"摄像头右", 4, "ui://45n4zr2qm73dv", "ui://45n4zr2qm73da"},
      {"摄像头右", 1, "ui://45n4zr2qm73dd", "ui://45n4zr2qm73du"},
      {"摄像头左", 4, "ui://45n4zr2qm73dv", "ui://45n4zr2qm73da"},
      {"摄像头左", 3, "ui://45n4zr2qm73db", "ui://45n4zr2qm73de"},
      {"摄像头左", 2, "ui://45n4zr2qm73d9", "ui://45n4zr2qm73dc"},
      {"摄像头左", 1, "ui://45n4zr2qm73dd", "ui://45n4zr2qm73du"},
  };
  for (const Step& s : steps) {
    // Read before the press, which replaces the icon that the log line must show.
    const std::string icon = ui(s.arrow).icon();
    ASSERT_TRUE(click(s.arrow));
    EXPECT_EQ(log().lines()[log().lines().size() - 2].text, icon) << "the pressed icon is logged";
    EXPECT_EQ(log().lines().back().text, "切换了" + std::to_string(s.camera));
    EXPECT_EQ(active_camera(*screen()), s.camera);
    EXPECT_EQ(ui("摄像头左").icon(), s.left) << s.camera;
    EXPECT_EQ(ui("摄像头右").icon(), s.right) << s.camera;
  }
  // The first press left the overview camera and, in this station, woke the free camera's mount.
  EXPECT_FALSE(world().find_including_inactive("Main Camera")->active_self());
  // Eight presses, yet the mount is woken only once.
  EXPECT_EQ(count_logged("执行进来了"), 1u);
  for (const auto& c : world().find_including_inactive("鏡頭二")->components())
    EXPECT_TRUE(c->enabled()) << snowy::component_class_name(*c);
}

TEST_F(Ride, ArrowsWithoutCamerasOrWithAStrangeIconChangeNoCamera) {
  open("感恩站");
  ExhibitionUI& s = *screen();
  ui("水底效果").set_visible(true);
  // The pressed arrow's icon selects the next camera, so an icon outside the known set selects
  // none.
  ui("摄像头右").set_icon("ui://elsewhere");
  ASSERT_TRUE(click("摄像头右"));
  EXPECT_FALSE(shown("水底效果")) << "the overlays are hidden at every press";
  EXPECT_EQ(ui("摄像头右").icon(), "ui://elsewhere");
  EXPECT_EQ(active_camera(s), 1);
  EXPECT_FALSE(logged("执行进来了")) << "only 欢欣站 has the free camera";

  // Keeps the references to check and restore later. The clear that follows is needed because a
  // moved-from vector has no guaranteed content.
  std::vector<snowy::Ref<snowy::Camera>> cameras = std::move(s.Cameras);
  s.Cameras.clear();
  ASSERT_TRUE(click("摄像头左"));
  EXPECT_TRUE(logged("切换了4"));
  EXPECT_EQ(ui("摄像头左").icon(), "ui://45n4zr2qm73dv");
  EXPECT_TRUE(cameras[0]->object().active_self()) << "no camera was switched";
  s.Cameras = cameras;
  s.摄像头切换(9);  // outside 1..4: all off
  EXPECT_EQ(active_camera(s), 0);
  EXPECT_FALSE(cameras[0]->object().active_self());
}

TEST_F(Ride, TheFirstDepartureComesAfterSevenSecondsWithoutTheHorn) {
  open(kStart);
  snowy::AudioSource& horn = *screen()->火车鸣笛;
  // Stops just short of seven seconds; the next wait brings the total to 7.1.
  wait(6.8);
  EXPECT_FALSE(ride_animator().enabled());
  EXPECT_FALSE(logged("火车开始行驶"));
  wait(0.3);
  EXPECT_TRUE(ride_animator().enabled());
  EXPECT_FALSE(horn.playing());
  EXPECT_FALSE(world().find_including_inactive("Main Camera")->active_self());
  EXPECT_TRUE(logged("开车前需要鸣笛"));

  // A lap end: the train halts; the horn comes 3 seconds later and the ride 1 second after it.
  ASSERT_TRUE(laps().object().call("UpdateImage"));
  EXPECT_FALSE(ride_animator().enabled());
  // The waits bracket both steps after the lap end: 2.9 and 3.1 seconds around the horn, then 3.9
  // and 4.1 around the departure.
  wait(2.9);
  EXPECT_FALSE(horn.playing());
  wait(0.2);
  EXPECT_TRUE(horn.playing());
  EXPECT_FALSE(ride_animator().enabled());
  wait(0.8);
  EXPECT_FALSE(ride_animator().enabled());
  wait(0.2);
  EXPECT_TRUE(ride_animator().enabled());
  // The line is logged at both departures, including the first, which sounds no horn.
  EXPECT_EQ(count_logged("开车前需要鸣笛"), 2u);
}

TEST_F(Ride, TheLapAnimationEndsInTheLapEnd) {
  open(kStart);
  device_->set_frame_time(0.1);  // coarser frames: the clip's end event fires all the same
  wait(7.1 + 30);                // the first departure and one lap of the ride
  EXPECT_TRUE(logged("跑满了2圈，更换贴图")) << "no number was looked up: the counter stayed 2";
  EXPECT_FALSE(ride_animator().enabled());
  // The lap end found 2, so it refreshed and set the counter to 1 instead of counting on to 3.
  EXPECT_EQ(laps().圈数, 1);
}

TEST_F(Ride, LapEndsCountAndRefreshEverySecondLap) {
  struct Lap {
    const char* log;
    int after;
    bool refresh;
  };
  // A start of 0 counts 1, 2 and refreshes at the third lap end, then at every second one, as the
  // counter restarts at 1. A start of 3 is already past 2 and just counts on, so only exactly 2
  // refreshes.
  struct Case {
    int start;
    std::vector<Lap> laps;
  } cases[] = {
      {0,
       {{"当前已经跑了：0", 1, false},
        {"当前已经跑了：1", 2, false},
        {"跑满了2圈，更换贴图", 1, true},
        {"当前已经跑了：1", 2, false},
        {"跑满了2圈，更换贴图", 1, true}}},
      {2, {{"跑满了2圈，更换贴图", 1, true}, {"当前已经跑了：1", 2, false}}},
      {3, {{"当前已经跑了：3", 4, false}, {"当前已经跑了：4", 5, false}}},
  };
  for (const Case& c : cases) {
    open(kStart);
    laps().圈数 = c.start;
    for (const Lap& lap : c.laps) {
      // The scene was opened without a number, so a refresh asks for the empty one. Requests add
      // up over the cases, hence the comparison with the count before the lap.
      const size_t asked = requests_to(lookup(""));
      laps().UpdateImage();
      // Read before any frame runs, while the lap's own line is still the last.
      EXPECT_EQ(log().lines().back().text, lap.log) << c.start;
      EXPECT_EQ(laps().圈数, lap.after) << c.start;
      EXPECT_EQ(requests_to(lookup("")), asked + (lap.refresh ? 1 : 0)) << c.start;
      frame(2);
    }
  }
  // Not tagged "场景": nothing at all happens.
  laps().object().set_tag("Untagged");
  const size_t lines = log().lines().size();
  laps().UpdateImage();
  EXPECT_EQ(log().lines().size(), lines);
}

TEST_F(Ride, AReplyFillsTheDrawerTheRecordAndTheTrain) {
  // Must come before open, which already sends the lookup and takes its reply.
  serve_entry("7", "7", 16);
  open(kStart, "7");
  EXPECT_EQ(ui("火车编号").text(), "00007");
  EXPECT_EQ(ui("作品名称").text(), "作品7");
  EXPECT_EQ(ui("作者名称").text(), "小明");
  EXPECT_EQ(record().作品名称, "作品7");
  EXPECT_EQ(record().就读学校, "雪山小学");
  frame();  // the picture's reply
  EXPECT_EQ(requests_to(kServer + "/p/7.png"), 1u);
  EXPECT_EQ(train_texture(), "16x16");
  EXPECT_TRUE(logged("贴图更新成功"));
  EXPECT_EQ(screen()->当前用户的ID, "");
  // The closed position, 1224: a reply fills the drawer without opening it.
  EXPECT_EQ(ui("信息显示界面").y(), 1334 - 110);
  EXPECT_EQ(screen()->Main->controller("状态")->selected_index(), 0);
  // The first lookup by number hands 0 to the lap counter, later ones 1.
  EXPECT_TRUE(logged("第一次換貼圖"));
  EXPECT_EQ(laps().圈数, 0);
  EXPECT_EQ(screen()->初始化, 1);
}

TEST_F(Ride, TheFirstPictureStepOnlyFollowsALookupByNumber) {
  // Answers the empty number as well, so the start lookup succeeds and the missing step below is
  // due to the empty number alone.
  serve_entry("", "5");
  open(kStart);
  frame();
  EXPECT_FALSE(logged("第一次換貼圖"));
  EXPECT_EQ(laps().圈数, 2);
  serve_entry("9", "9");
  ui("输入编号").set_text("9");
  ASSERT_TRUE(click("欣赏其他列车"));
  frame(3);
  EXPECT_EQ(laps().圈数, 0);
  ui("输入编号").set_text("9");
  ASSERT_TRUE(click("欣赏其他列车"));
  frame(3);
  // The value shifts the next refresh: from 0 it comes at the third lap end, from 1 at the second.
  EXPECT_EQ(laps().圈数, 1);
}

TEST_F(Ride, FieldSixIsShownWithFiveDigitsOrStopsTheLookup) {
  // Surrounding spaces are accepted, the minus sign is not counted among the five digits, and
  // longer numbers are not cut. The eleven-digit value exceeds the 32-bit range and is refused
  // like letters or an empty field.
  struct Case {
    const char* field;
    const char* shown;  // nullptr: not a number
  } cases[] = {
      {"7", "00007"},   {" 42 ", "00042"}, {"-42", "-00042"},        {"123456", "123456"},
      {"abc", nullptr}, {"", nullptr},     {"99999999999", nullptr},
  };
  // Gives each case a number of its own, so its scripted reply cannot be confused with an earlier
  // one.
  int asked = 0;
  for (const Case& c : cases) {
    const std::string number = std::to_string(++asked);
    http_.add_answer("GET", lookup(number),
                     std::string("名,念,人,校,entries.test/p/x.png,") + c.field);
    open(kStart, number);
    // The cases share one picture address, so a refused field is checked by the count not rising,
    // not by its being zero.
    const size_t pictures = requests_to(kServer + "/p/x.png");
    frame(2);
    if (c.shown) {
      EXPECT_EQ(ui("火车编号").text(), c.shown) << c.field;
      EXPECT_EQ(screen()->当前用户的ID, "") << c.field;
    } else {
      EXPECT_EQ(ui("火车编号").text(), "-----") << c.field;
      EXPECT_EQ(ui("作品名称").text(), "") << c.field;
      EXPECT_EQ(record().作品名称, "名") << "fields 1 to 4 are already in the record";
      // The number is cleared only once field six has been read, so here it remains.
      EXPECT_EQ(screen()->当前用户的ID, number) << c.field;
      EXPECT_EQ(requests_to(kServer + "/p/x.png"), pictures) << c.field;
    }
  }
}

TEST_F(Ride, NoEntryRepliesPlayTheErrorOnceAndClearTheNumber) {
  http_.add_answer("GET", lookup("404"), "没有这个编号");
  open(kStart, "404");
  snowy::Transition& error = *screen()->错误提示;
  EXPECT_TRUE(error.playing());
  EXPECT_TRUE(logged("False"));
  EXPECT_EQ(screen()->当前用户的ID, "");
  // Lets the error advance without ending, so the second refusal arrives while it plays.
  frame(30);
  const double elapsed = error.elapsed();
  ui("输入编号").set_text("404");
  ASSERT_TRUE(click("欣赏其他列车"));
  frame(2);
  EXPECT_TRUE(logged("True"));
  // A restart would have put the elapsed time back below the value saved above.
  EXPECT_GT(error.elapsed(), elapsed) << "not restarted while it plays";
  wait(3);
  EXPECT_FALSE(error.playing());
  // An empty number field plays it too; an incomplete reply changes nothing.
  ui("输入编号").set_text("");
  ASSERT_TRUE(click("欣赏其他列车"));
  EXPECT_TRUE(error.playing());
  http_.add_answer("GET", lookup("3"), "a,b,c");
  ui("输入编号").set_text("3");
  // Lets the error from the empty field run out, so that silence after the next press is the
  // incomplete reply's doing.
  wait(3);
  ASSERT_TRUE(click("欣赏其他列车"));
  frame(2);
  EXPECT_FALSE(error.playing());
  EXPECT_EQ(record().作品名称, "");
  EXPECT_EQ(screen()->当前用户的ID, "");
}

TEST_F(Ride, APictureThatDoesNotDecodeLeavesTheTrainAsItWas) {
  serve_entry("7", "7", 16);
  open(kStart, "7");
  frame();
  ASSERT_EQ(train_texture(), "16x16");
  int asked = 7;
  // Both bodies come with status 200 and an image type, so only the decoding can reject them.
  for (std::string body : {std::string("<html>not found</html>"), std::string()}) {
    const std::string number = std::to_string(++asked);
    http_.add_answer("GET", lookup(number),
                     "名,念,人,校,entries.test/p/" + number + ".png," + number);
    http_.add_answer("GET", kServer + "/p/" + number + ".png", body, 200, "image/png");
    ui("输入编号").set_text(number);
    ASSERT_TRUE(click("欣赏其他列车"));
    frame(3);
    EXPECT_EQ(train_texture(), "16x16");
    EXPECT_EQ(count_logged("贴图更新成功"), 1u);
    // Only the start of the line is compared; the decoder's reason follows it.
    EXPECT_EQ(
        log().lines().back().text.find("ExhibitionUI: the picture from https://entries.test/p/" +
                                       number + ".png cannot be shown: "),
        0u)
        << log().lines().back().text;
  }
}

TEST_F(Ride, AJpegPictureIsWornToo) {
  // Unequal sides, so a swap of width and height would show in the size.
  snowy::Image image(40, 30, {30, 90, 200, 255});
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // The row pitch is 160 bytes, 40 pixels of 4 bytes. The library allocates the buffer, so it goes
  // back through tjFree, after the answer has copied its bytes into a string.
  ASSERT_EQ(
      tjCompress2(tj, image.pixels.data(), 40, 160, 30, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 90, 0),
      0);
  http_.add_answer("GET", lookup("5"), "名,念,人,校,entries.test/p/5.jpg,5");
  http_.add_answer("GET", kServer + "/p/5.jpg", std::string(reinterpret_cast<char*>(jpeg), size),
                   200, "image/jpeg");
  tjFree(jpeg);
  tjDestroy(tj);
  open(kStart, "5");
  frame();
  EXPECT_EQ(train_texture(), "40x30");
}

TEST_F(Ride, OverlappingLookupsLeaveTheLastPictureToArrive) {
  open(kStart);
  // The sides 8 and 24 tell the two pictures apart in train_texture.
  serve_entry("1", "1", 8);
  serve_entry("2", "2", 24);
  ui("输入编号").set_text("1");
  ASSERT_TRUE(click("欣赏其他列车"));
  frame();
  ui("输入编号").set_text("2");
  ASSERT_TRUE(click("欣赏其他列车"));  // while the first one waits
  std::vector<std::string> worn;
  // Notes the texture only when it changes. The first lookup is not cancelled by the second, so
  // its picture is worn for a while.
  for (int i = 0; i < 5; ++i) {
    frame();
    if (worn.empty() || worn.back() != train_texture()) worn.push_back(train_texture());
  }
  EXPECT_EQ(worn, (std::vector<std::string>{"none", "8x8", "24x24"}));
  EXPECT_EQ(ui("火车编号").text(), "00002");
}

TEST_F(Ride, AServerThatNeverAnswersLeavesTheRideRunning) {
  // The lookup is held open for the whole test, and the wait runs past the departure at seven
  // seconds.
  http_.add_hold("GET", lookup("7"));
  open(kStart, "7");
  wait(7.2);
  EXPECT_TRUE(ride_animator().enabled());
  EXPECT_EQ(train_texture(), "none");
}

TEST_F(Ride, TheDrawerOpensOnlyFromExactlyClosed) {
  open(kStart);
  snowy::UiNode& drawer = ui("信息显示界面");
  ASSERT_TRUE(click("信息显示界面交互"));
  // Open is 1334 - 460 = 874 and closed is 1334 - 110 = 1224.
  EXPECT_EQ(drawer.y(), 1334 - 460);
  EXPECT_EQ(ui("抽屉箭头").rotation(), 0);
  ASSERT_TRUE(click("信息显示界面交互"));
  EXPECT_EQ(drawer.y(), 1224);
  EXPECT_EQ(drawer.x(), -2);
  EXPECT_EQ(ui("抽屉箭头").rotation(), 180);
  // Half a pixel off the closed position already counts as not closed, so the press closes instead
  // of opening.
  drawer.set_y(1223.5f);
  ASSERT_TRUE(click("信息显示界面交互"));
  EXPECT_EQ(drawer.y(), 1224) << "anything but exactly closed closes";
}

TEST_F(Ride, StationButtonsLeaveWithoutThePictureAndHomeForgetsTheNumber) {
  serve_entry("7", "7");
  open("感恩站", "7");
  frame();
  EXPECT_EQ(ui("感恩站").icon(), "ui://45n4zr2qm73dr");
  EXPECT_FALSE(ui("感恩站").touchable());
  EXPECT_FALSE(click("感恩站"));
  EXPECT_TRUE(ui("喜欢站").touchable());
  EXPECT_NE(ui("喜欢站").icon(), "ui://45n4zr2qm73dt");

  // Holds the material beyond the screen that is about to be left.
  std::shared_ptr<snowy::Material> material = screen()->material;
  ASSERT_TRUE(click("希望站"));
  // Checked before a frame runs: the press itself drops the picture, and the scene changes only in
  // the next frame.
  EXPECT_EQ(material->main_texture(), nullptr);
  frame();
  EXPECT_EQ(world().active_scene_name(), "希望站");
  EXPECT_EQ(record().GameTimageID, "7");
  frame(3);
  EXPECT_EQ(ui("希望站").icon(), "ui://45n4zr2qm73ds");
  // One request from each of the two stations.
  EXPECT_EQ(requests_to(lookup("7")), 2u) << "the next station looks the same number up";

  ASSERT_TRUE(click("回到主页"));
  frame();
  EXPECT_EQ(world().active_scene_index(), 1);
  EXPECT_EQ(record().GameTimageID, "");
  EXPECT_EQ(record().作品名称, "作品7") << "the other fields keep their values";
}

TEST_F(Ride, TheWaterOverlaysFollowTheirFlags) {
  open(kStart);
  ExhibitionUI& s = *screen();
  // With false an operation shows its own overlay and hides the other; with true it hides both.
  struct Case {
    void (ExhibitionUI::*op)(bool);
    bool staic;
    bool out, in;
  } cases[] = {
      {&ExhibitionUI::GIF_出水面, false, true, false},
      {&ExhibitionUI::GIF_出水面, true, false, false},
      {&ExhibitionUI::GIF_进水面, false, false, true},
      {&ExhibitionUI::GIF_进水面, true, false, false},
  };
  for (const Case& c : cases) {
    // Starts each overlay opposite to what is expected, so every case must really change both.
    ui("GIF_出水面").set_visible(!c.out);
    ui("GIF_进水面").set_visible(!c.in);
    ui("水底效果").set_visible(true);
    (s.*c.op)(c.staic);
    EXPECT_EQ(shown("GIF_出水面"), c.out);
    EXPECT_EQ(shown("GIF_进水面"), c.in);
    EXPECT_TRUE(shown("水底效果")) << "unchanged";
  }
  // 水底效果 is still visible from the last case; false leaves it so and true hides it.
  s.水下效果(false);
  EXPECT_TRUE(shown("水底效果"));
  s.水下效果(true);
  EXPECT_FALSE(shown("水底效果"));
  s.GIF_进水面(false);
  s.GIF_都不可见();
  EXPECT_FALSE(shown("GIF_进水面"));
  EXPECT_FALSE(shown("GIF_出水面"));
}

// The helper is static, so no device or scene is needed.
TEST(ExhibitionTextGainCenter, BothScreensTakeTheTextBetweenTheMarkers) {
  EXPECT_EQ(ExhibitionUI::TextGainCenter("_", "_", "x_name_y"), "name");
  EXPECT_EQ(ExhibitionUI::TextGainCenter("_", "_", "xy"), "");
}

}  // namespace
}  // namespace exhibition_test
