// The scan-and-submit screen's flow: opening pages, recognition, photo and preview, the form
// checks, going home, starting again and the Delete key.

#include <gtest/gtest.h>

#include "app/scan_submit/recognition_probe.h"
#include "platform/core/game_object.h"
#include "platform/render/renderer.h"
#include "platform/services/files.h"
#include "submit_fixture.h"

namespace {

using submit_test::SubmitScreen;

// Adds to the fixture a lookup of scene objects and the walk to the form's second page. An ASSERT
// that fails inside a void helper ends that helper only, so the calling test still runs on.
class ScanScreen : public SubmitScreen {
 protected:
  // Searches inactive objects too, because the scene camera and the previewed train are switched
  // off until a photo is taken. Throwing spares each caller a null check.
  snowy::GameObject& object(const char* name) {
    snowy::GameObject* o = world().find_including_inactive(name);
    if (!o) throw std::runtime_error(std::string("no object ") + name);
    return *o;
  }
  // Needs a freshly opened screen: the photo brings up the preview, whose next button leads to the
  // first form page, and that page lets go only of filled inputs.
  void to_second_page() {
    take_photo();
    ASSERT_TRUE(click("提交作品_3_下一页"));
    frame();
    fill_first_page("名", "念");
    ASSERT_TRUE(click("提交作品_0_下一页"));
    frame();
  }
};

TEST_F(ScanScreen, OpensOnTheStoredNumberUnlessInReuploadMode) {
  // Page 1 shows the stored number and is expected only when a number is stored and re-upload mode
  // is off; the other three combinations start scanning on page 2.
  struct Case {
    bool stored, reupload;
    int page;
  } cases[] = {{false, false, 2}, {false, true, 2}, {true, false, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + std::to_string(c.reupload));
    // One device serves all four cases, so each case sets or removes the key itself instead of
    // inheriting what the case before left.
    if (c.stored)
      ASSERT_TRUE(settings().set(kUploadStateKey, "123"));
    else
      ASSERT_TRUE(settings().remove(kUploadStateKey));
    // Has to be set before the screen opens, since the opening page is chosen from it.
    record().是否重复上传 = c.reupload;
    open_screen();
    EXPECT_EQ(page("状态"), c.page);
    EXPECT_EQ(ui("物体滑动条").value(), 1);
    EXPECT_EQ(screen()->状态, "AR状态检测");
    if (c.page == 1) {
      EXPECT_EQ(page("提交作品"), 2);
      EXPECT_EQ(ui("作品编号").text(), "123");
      EXPECT_TRUE(ui("作品编号").shown());
    }
    // Only the scanning mode follows the recognition probe, as often as it changes.
    for (bool seen : {true, false, true}) {
      sheet(seen);
      EXPECT_EQ(page("状态"), c.page == 1 ? 1 : (seen ? 3 : 2));
    }
  }
}

TEST_F(ScanScreen, PhotoStartsThePreviewOnce) {
  open_screen();
  snowy::GameObject& ar_content = *screen()->AR物体;
  EXPECT_TRUE(ar_content.active_self());
  EXPECT_FALSE(object("场景相机").active_self());
  EXPECT_FALSE(object("相机上的火车").active_self());
  take_photo();
  EXPECT_FALSE(click("拍照"));  // a second tap does nothing
  frame();
  // 36 is a name of 32 characters plus the 4 of ".png".
  EXPECT_EQ(snowy::file_name_of(record().ImagePath).size(), 36u);
  EXPECT_TRUE(screen()->last_capture().ok());
  EXPECT_EQ(screen()->last_capture().path, record().ImagePath);
  EXPECT_FALSE(ui("提示瞄准框").visible());
  EXPECT_FALSE(ui("辅助瞄准框").visible());
  EXPECT_FALSE(ui("识别到").visible());
  EXPECT_FALSE(ui("关闭_返回主页").visible());
  EXPECT_TRUE(ui("上传准备_3").shown());
  EXPECT_TRUE(ui("物体控制模块").shown());
  EXPECT_FALSE(ar_content.active_self());
  EXPECT_TRUE(object("场景相机").active_self());
  EXPECT_TRUE(object("相机上的火车").active_self());
  // The preview still follows the probe while the flow state is the scanning one.
  sheet(false);
  EXPECT_EQ(page("状态"), 2);
}

TEST_F(ScanScreen, ThePhotosOutcomeAndTheSheetsRecognitionReachTheScreenWithTheirReasons) {
  open_screen();
  auto* probe = object("AR识别检测对象").get<RecognitionProbe>();
  ASSERT_NE(probe, nullptr);
  sheet(true);
  EXPECT_TRUE(probe->last().recognised);
  sheet(false);
  EXPECT_EQ(probe->last(), (SARF::Recognition{false, SARF::kTrackingLimited}));

  // The capture cannot write: the screen hears why, and the record keeps its picture.
  RenderTextureCamera* capture = screen()->capture_camera.get();
  ASSERT_NE(capture, nullptr);
  // A plain file stands where the capture expects a folder, so nothing can be created beneath it,
  // whatever rights the test runs with.
  const std::string blocker = folder_.path() + "/not_a_folder";
  ASSERT_EQ(snowy::write_text(blocker, "x"), "");
  capture->screensPath = blocker;
  record().ImagePath = "kept";
  // The steps of take_photo() are spelt out here because that helper asserts that the photo file
  // exists, and this capture must fail.
  sheet(true);
  ASSERT_TRUE(click("拍照"));
  frame();
  EXPECT_EQ(record().ImagePath, "kept");
  EXPECT_FALSE(screen()->last_capture().ok());
  // rfind with position 0 tests for a prefix: the failure text has to begin with the path that
  // could not be written.
  EXPECT_EQ(screen()->last_capture().failure.rfind(blocker + "/", 0), 0u)
      << screen()->last_capture().failure;
}

TEST_F(ScanScreen, SliderSizesAndToggleSpinsThePreviewedTrain) {
  open_screen();
  take_photo();
  snowy::GameObject& train = object("相机上的火车");
  EXPECT_FLOAT_EQ(train.local_scale.x, 1 * 0.033f + 0.7f);
  // The scale is value * 0.033 + 0.7 on all three axes, so 0 gives 0.7, 10 gives 1.03 and 2.5
  // gives 0.7825.
  struct Case {
    double value;
    float scale;
  } cases[] = {{0, 0.7f}, {10, 10 * 0.033f + 0.7f}, {2.5, 2.5f * 0.033f + 0.7f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ui("物体滑动条").slide(c.value));
    frame();
    EXPECT_FLOAT_EQ(train.local_scale.x, c.scale);
    EXPECT_FLOAT_EQ(train.local_scale.y, c.scale);
    EXPECT_FLOAT_EQ(train.local_scale.z, c.scale);
  }

  snowy::Vec3 before = train.local_euler_angles();
  // Counted beforehand because the log is not cleared here; the spin writes one such line per
  // frame, so 30 frames must add exactly 30.
  std::size_t spins = log().count(snowy::LogLevel::error, "长安");
  ASSERT_TRUE(click("视角切换"));
  frame(30);
  snowy::Vec3 after = train.local_euler_angles();
  // 30 frames at half a degree each turn the train by 15 degrees about y; the tolerance absorbs
  // rounding in the angles.
  EXPECT_NEAR(after.y - before.y, 30 * 30.0 / 60, 0.05);
  EXPECT_NEAR(after.x, before.x, 0.01);
  EXPECT_NEAR(after.z, before.z, 0.01);
  EXPECT_EQ(log().count(snowy::LogLevel::error, "长安"), spins + 30);
  ASSERT_TRUE(click("视角切换"));
  frame(5);
  EXPECT_NEAR(train.local_euler_angles().y, after.y, 0.01);

  // Once the preview is left the slider no longer sizes the train.
  ASSERT_TRUE(click("提交作品_3_下一页"));
  frame();
  EXPECT_FALSE(object("ARCamera").active_self());
  EXPECT_FALSE(ui("物体控制模块").visible());
  EXPECT_FALSE(ui("上传准备_3").visible());
  EXPECT_EQ(page("状态"), 4);
  // A value of 5 would give 0.865, so finding the 0.7825 of the last slide shows that the slider
  // has let go of the train.
  ui("物体滑动条").set_value(5);
  frame();
  EXPECT_FLOAT_EQ(train.local_scale.x, 2.5f * 0.033f + 0.7f);
}

TEST_F(ScanScreen, FirstPageNeedsANameAndAConcept) {
  // Only an empty text is refused. A blank or a tab counts as filled, so the second case moves on
  // to page 1 while the last two stay on page 0.
  struct Case {
    std::string name, design;
    bool next;
  } cases[] = {{"名", "念", true}, {" ", "\t", true}, {"", "念", false}, {"名", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "|" + c.design);
    open_screen();
    take_photo();
    ASSERT_TRUE(click("提交作品_3_下一页"));
    frame();
    log().clear();
    fill_first_page(c.name, c.design);
    ASSERT_TRUE(click("提交作品_0_下一页"));
    frame();
    EXPECT_EQ(page("提交作品"), c.next ? 1 : 0);
    EXPECT_EQ(logged("数据输入错误"), !c.next);
    EXPECT_EQ(page("状态"), 4);
  }
}

// The submit checks all five inputs again, so an emptied first page cannot be submitted.
TEST_F(ScanScreen, SubmitNeedsAllFiveInputs) {
  answer_upload("5");
  // The all-filled case has to come last: uploads add up over the loop, and the cases before it
  // expect none so far.
  struct Case {
    const char* emptied;  // nullptr: all filled, blanks included
  } cases[] = {{"作品名称"}, {"设计概念"}, {"参赛者姓名"}, {"就读学校"}, {"级别"}, {nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emptied ? c.emptied : "all filled");
    ASSERT_TRUE(settings().remove(kUploadStateKey));
    open_screen();
    to_second_page();
    fill_second_page(" ", "  ", " ");
    // Emptied only after both pages were filled, so a first-page input goes blank after its own
    // page check has already passed.
    if (c.emptied) type(c.emptied, "");
    log().clear();
    ASSERT_TRUE(click("提交作品_0_提交"));
    frame(2);
    EXPECT_EQ(logged("数据输入错误"), c.emptied != nullptr);
    EXPECT_EQ(logged("发送提交作品的申请"), c.emptied == nullptr);
    // A refused submit leaves the button usable for another try, while an accepted one locks it.
    EXPECT_EQ(ui("提交作品_0_提交").touchable(), c.emptied != nullptr);
    EXPECT_EQ(uploads().size(), c.emptied ? 0u : 1u);
  }
  EXPECT_FALSE(click("提交作品_0_提交"));  // a second tap after a valid submit does nothing
  frame(2);
  EXPECT_EQ(uploads().size(), 1u);
}

// Each go-home button is on screen on its page and opens the home screen.
TEST_F(ScanScreen, EveryGoHomeButtonGoesHome) {
  answer_upload("8");
  const char* buttons[] = {"关闭_返回主页", "回到主页",   "回到主页_0",
                           "回到主页_1",    "回到主页_2", "回到主页_3"};
  for (const char* button : buttons) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(settings().remove(kUploadStateKey));
    std::string b = button;
    if (b == "回到主页_3") {
      ASSERT_TRUE(settings().set(kUploadStateKey, "8"));
    }
    open_screen();
    // The buttons sit ever deeper in the flow: the close button on the scanning page, then the
    // preview, the first form page, the second one and the page after a submit. Each needs the
    // steps of those before it; 回到主页_3 instead belongs to the page of a stored number.
    if (b != "关闭_返回主页" && b != "回到主页_3") take_photo();
    if (b == "回到主页_0" || b == "回到主页_1" || b == "回到主页_2") {
      ASSERT_TRUE(click("提交作品_3_下一页"));
      frame();
    }
    if (b == "回到主页_1" || b == "回到主页_2") {
      fill_first_page("名", "念");
      ASSERT_TRUE(click("提交作品_0_下一页"));
      frame();
    }
    if (b == "回到主页_2") {
      fill_second_page("人", "校", "8");
      ASSERT_TRUE(click("提交作品_0_提交"));
      frame(2);
    }
    log().clear();
    EXPECT_TRUE(ui(button).shown());
    ASSERT_TRUE(click(button));
    frame();
    EXPECT_TRUE(logged("回到主页"));
    EXPECT_EQ(world().active_scene_index(), 1);
  }
}

// Start again reloads the scene in re-upload mode; the next trip home clears the mode.
TEST_F(ScanScreen, StartAgainReloadsInReuploadMode) {
  answer_upload("2");
  // The stored number makes the screen open on page 1, where the start-again button is.
  ASSERT_TRUE(settings().set(kUploadStateKey, "first"));
  ASSERT_TRUE(settings().set(kPictureNameKey, "first.png"));
  open_screen();
  ASSERT_EQ(page("状态"), 1);
  ASSERT_TRUE(click("重新提交"));
  frame();
  EXPECT_EQ(world().active_scene_index(), 3);
  EXPECT_TRUE(record().是否重复上传);
  // The reloaded screen gets a frame to start in before its page is read.
  frame();
  EXPECT_EQ(page("状态"), 2);

  take_photo();
  submit_entry();
  EXPECT_EQ(settings().get(kUploadStateKey), "2");
  // A re-upload replaces the stored number but keeps the picture name of the first entry.
  EXPECT_EQ(settings().get(kPictureNameKey), "first.png");
  EXPECT_EQ(ui("作品编号").text(), "2");
  // Still in re-upload mode, the page refresh keeps the submission page.
  frame(2);
  EXPECT_EQ(page("状态"), 4);
  EXPECT_EQ(page("提交作品"), 2);

  // The start-again buttons of the form pages and the preview reload too.
  for (const char* button : {"重新加载_3", "重新加载_0", "重新加载_1"}) {
    SCOPED_TRACE(button);
    // The number 2 is stored by now, so only the re-upload mode still set in the record makes
    // these loads open for scanning.
    open_screen();
    take_photo();
    std::string b = button;
    if (b != "重新加载_3") {
      ASSERT_TRUE(click("提交作品_3_下一页"));
      frame();
    }
    if (b == "重新加载_1") {
      fill_first_page("名", "念");
      ASSERT_TRUE(click("提交作品_0_下一页"));
      frame();
    }
    ASSERT_TRUE(click(button));
    // Unlike open_screen(), the button's reload does not clear the tracking, hence page 3 and not
    // 2 below.
    frame(2);
    EXPECT_EQ(screen()->状态, "AR状态检测");
    EXPECT_EQ(page("状态"), 3);  // the sheet is still before the camera
    EXPECT_TRUE(ui("拍照").touchable());
  }

  // Loading the home scene ends the re-upload mode, so the next opening shows the stored number
  // again.
  ASSERT_TRUE(device_->load(1));
  frame(2);
  EXPECT_FALSE(record().是否重复上传);
  open_screen();
  EXPECT_EQ(page("状态"), 1);
  EXPECT_EQ(ui("作品编号").text(), "2");
}

TEST_F(ScanScreen, DeleteKeyClearsBothSettingsKeys) {
  ASSERT_TRUE(settings().set(kUploadStateKey, "31"));
  ASSERT_TRUE(settings().set(kPictureNameKey, "a.png"));
  open_screen();
  ASSERT_EQ(page("状态"), 1);
  // A few frames without the key come first, to show that the settings go because of the key press
  // and not by themselves.
  frame(3);
  EXPECT_TRUE(settings().has(kUploadStateKey));
  world().input().press_key("Delete");
  frame();
  EXPECT_FALSE(settings().has(kUploadStateKey));
  EXPECT_FALSE(settings().has(kPictureNameKey));
  // The next start opens in scanning mode.
  open_screen();
  EXPECT_EQ(page("状态"), 2);
}

}  // namespace
