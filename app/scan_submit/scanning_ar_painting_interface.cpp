/*
 * Runs scanning, photo, preview, form and upload as one component driven by clicks and a per-frame
 * update. start() binds the package and picks the opening page; click handlers then move 状态 from
 * kScanning to kReadyToUpload, which refresh_page() turns into a page. The capture camera reports
 * each photo through its saved event, and a failed one returns the screen to scanning. submit()
 * starts a task that builds the request, waits for the reply while frames go on, then shows the
 * number or loads the home scene.
 */
#include "app/scan_submit/scanning_ar_painting_interface.h"

#include <cmath>
#include <optional>

#include "app/scan_submit/photo_cache.h"
#include "app/scan_submit/upload_pictures.h"
#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "app/state/settings_keys.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/services/http_await.h"
#include "platform/services/services.h"

namespace {

// Two numberings follow each other here: 1 to 4 are pages of the controller "状态", then 1 and 2 are
// pages of "提交作品", so the same number means another page on the other controller.
constexpr int kAlreadySubmittedPage = 1;
constexpr int kNotRecognisedPage = 2;
constexpr int kRecognisedPage = 3;
constexpr int kSubmissionPage = 4;
constexpr int kSecondFormPage = 1;
constexpr int kResultPage = 2;
constexpr float kSpinDegreesPerSecond = 30;
// While an upload runs, a bar in its track under the submit button runs from empty to full,
// again and again.
constexpr const char* kUploadTrack = "上传进度槽";
constexpr const char* kUploadBar = "上传进度";
constexpr float kUploadBarWidth = 400;  // design units
constexpr float kUploadBarCycleSeconds = 1.2f;
// The scene's main camera carries this tag.
constexpr const char* kMainCameraTag = "MainCamera";

const char* const kGoHomeButtons[] = {"回到主页",   "回到主页_0", "回到主页_1",
                                      "回到主页_2", "回到主页_3", "关闭_返回主页"};
const char* const kStartAgainButtons[] = {"重新提交", "重新加载_0", "重新加载_1", "重新加载_3"};
const char* const kFormInputs[] = {"作品名称", "设计概念", "参赛者姓名", "就读学校", "级别"};

游戏管理器* record(const snowy::World& world) { return 游戏管理器::游戏数据管理器(world); }

}  // namespace

// --- Start ---------------------------------------------------------------------------------------

void ScanningArPaintingInterface::start() {
  // Without a package main stays null and 状态 empty, so update() handles just the Delete key.
  if (!screen_.open()) return;
  main = screen_.root();
  screen_.lay_out(snowy::kPortraitDesign);
  // The photo named by the record is kept because the upload reads it from disk.
  clean_photo_cache(snowy::services(world()).paths.cache,
                    record(world()) ? record(world())->ImagePath : "",
                    *snowy::services(world()).log);
  AR检测结果控制器 = screen_.controller("状态");
  AR提交结果控制器 = screen_.controller("提交作品");

  // The slider starts at 1, which preview_scale() turns into 1 * 0.033 + 0.7 = 0.733.
  if (snowy::UiNode* slider = ui("物体滑动条")) slider->set_value(1);
  for (const char* name : kFormInputs)
    if (snowy::UiNode* input = ui(name)) input->set_max_length(kMaxFormValueCharacters);

  if (follows_recognition()) {
    if (AR检测结果控制器) AR检测结果控制器->set_selected_index(kNotRecognisedPage);
  } else {
    if (snowy::UiNode* number = ui("作品编号"))
      number->set_text(snowy::services(world()).settings->get(kUploadStateKey).value_or(""));
    if (AR检测结果控制器) AR检测结果控制器->set_selected_index(kAlreadySubmittedPage);
    if (AR提交结果控制器) AR提交结果控制器->set_selected_index(kResultPage);
  }
  // Also set when a stored number is shown: update() skips refresh_page() then, so that page stays
  // until follows_recognition() turns true.
  状态 = kScanning;
  bind_clicks();
}

void ScanningArPaintingInterface::bind_clicks() {
  auto bind = [this](const char* name, void (ScanningArPaintingInterface::*handler)()) {
    screen_.on_click(name, [this, handler] { (this->*handler)(); });
  };
  bind("拍照", &ScanningArPaintingInterface::take_photo);
  bind("提交作品_3_下一页", &ScanningArPaintingInterface::leave_preview);
  for (const char* name : kGoHomeButtons) bind(name, &ScanningArPaintingInterface::go_home);
  bind("提交作品_0_下一页", &ScanningArPaintingInterface::first_page_next);
  bind("提交作品_0_提交", &ScanningArPaintingInterface::submit);
  for (const char* name : kStartAgainButtons) bind(name, &ScanningArPaintingInterface::start_again);
}

// --- Every frame ---------------------------------------------------------------------------------

void ScanningArPaintingInterface::update() {
  // Without the two keys the device counts as new: follows_recognition() is true again in this
  // same frame, and the next upload names its picture afresh. This stands before the test of main,
  // so it works without an open package.
  if (world().input().key_down("Delete")) {
    snowy::services(world()).settings->remove(kUploadStateKey);
    snowy::services(world()).settings->remove(kPictureNameKey);
  }
  if (!main) return;

  snowy::UiNode* controls = ui("物体控制模块");
  snowy::UiNode* slider = ui("物体滑动条");
  if (controls && controls->visible() && slider && 相机上的火车) {
    float scale = preview_scale(static_cast<float>(slider->value()));
    相机上的火车->local_scale = {scale, scale, scale};
  }
  if (follows_recognition()) refresh_page();
  spin_preview();
  run_upload_bar();
}

bool ScanningArPaintingInterface::follows_recognition() const {
  游戏管理器* entry = record(world());
  return !snowy::services(world()).settings->has(kUploadStateKey) || (entry && entry->是否重复上传);
}

void ScanningArPaintingInterface::refresh_page() {
  if (!AR检测结果控制器) return;
  if (状态 == kScanning) {
    // The flag is polled each frame, so losing the sheet goes back from page 3 to page 2; a
    // missing renderer counts as not recognised.
    bool recognised = AR识别检测对象 && AR识别检测对象->enabled();
    AR检测结果控制器->set_selected_index(recognised ? kRecognisedPage : kNotRecognisedPage);
  } else if (状态 == kReadyToUpload) {
    AR检测结果控制器->set_selected_index(kSubmissionPage);
  }
}

void ScanningArPaintingInterface::run_upload_bar() {
  snowy::UiNode* bar = ui(kUploadBar);
  if (!bar || !bar->shown()) return;
  upload_seconds_ += static_cast<float>(world().delta_time());
  // The remainder wraps the time: at 1.5 s, 0.3 of 1.2 s is left, so cycle is 0.25 and the bar 100
  // units wide.
  const float cycle = std::fmod(upload_seconds_, kUploadBarCycleSeconds) / kUploadBarCycleSeconds;
  bar->set_width(kUploadBarWidth * cycle);
}

void ScanningArPaintingInterface::spin_preview() {
  snowy::UiNode* toggle = ui("视角切换");
  snowy::Controller* button = toggle ? toggle->controller("button") : nullptr;
  if (!button || button->selected_index() != 1) return;
  snowy::services(world()).log->error("长安");
  if (!相机上的火车) return;
  snowy::Vec3 angles = 相机上的火车->local_euler_angles();
  // Scaling by the frame time keeps the speed independent of the frame rate: 30 degrees a second
  // is a full turn in 12 seconds.
  angles.y += kSpinDegreesPerSecond * static_cast<float>(world().delta_time());
  相机上的火车->set_local_euler_angles(angles);
}

// --- Click handlers ------------------------------------------------------------------------------

void ScanningArPaintingInterface::take_photo() {
  // Blocks a second tap until show_scanning_again() gives the button back.
  if (snowy::UiNode* button = ui("拍照")) button->set_touchable(false);
  if (RenderTextureCamera* capture = capture_camera.get()) {
    // Subscribed once, since a retry after a failed save comes through here again and a second
    // listener would run on_photo_saved() twice for one photo. It is in place before MakeScreen()
    // so that the result is not missed.
    if (!listens_to_capture_) {
      listen(capture->saved, [this](const CaptureResult& result) { on_photo_saved(result); });
      listens_to_capture_ = true;
    }
    // A fresh random 128-bit identifier: 32 lower-case hexadecimal digits.
    capture->MakeScreen("", snowy::services(world()).random->hex_digits(32));
  } else {
    snowy::services(world()).log->error(
        "ScanningArPaintingInterface: the scene has no RenderTextureCamera");
  }
  show("提示瞄准框", false);
  show("辅助瞄准框", false);
  show("识别到", false);
  show("上传准备_3", true);
  if (AR物体) AR物体->set_active(false);
  show("物体控制模块", true);
  if (场景相机) 场景相机->set_active(true);
  if (相机上的火车) 相机上的火车->set_active(true);
  show("关闭_返回主页", false);
}

// A photo that could not be written is no photo: the screen goes back to scanning, so that the
// child can take it again instead of filling a form whose upload has no picture to send.
void ScanningArPaintingInterface::on_photo_saved(const CaptureResult& result) {
  last_capture_ = result;
  // On success just the result is kept; the upload takes its picture from the record's ImagePath,
  // not from last_capture_.
  if (result.ok()) return;
  snowy::services(world()).log->error(
      "ScanningArPaintingInterface: the photo could not be saved (" + result.failure +
      "); it can be taken again");
  show_scanning_again();
}

// Take photo's steps undone, in reverse order.
void ScanningArPaintingInterface::show_scanning_again() {
  show("关闭_返回主页", true);
  if (相机上的火车) 相机上的火车->set_active(false);
  if (场景相机) 场景相机->set_active(false);
  show("物体控制模块", false);
  if (AR物体) AR物体->set_active(true);
  show("上传准备_3", false);
  show("提示瞄准框", true);
  show("辅助瞄准框", true);
  show("识别到", true);
  if (snowy::UiNode* button = ui("拍照")) button->set_touchable(true);
}

// Ends the preview; the form page itself appears when refresh_page() next sees kReadyToUpload.
void ScanningArPaintingInterface::leave_preview() {
  show("上传准备_3", false);
  if (snowy::GameObject* camera = world().find_with_tag(kMainCameraTag)) camera->set_active(false);
  show("物体控制模块", false);
  状态 = kReadyToUpload;
}

void ScanningArPaintingInterface::first_page_next() {
  if (input_text("作品名称").empty() || input_text("设计概念").empty()) {
    snowy::services(world()).log->error("数据输入错误");
    return;
  }
  状态 = kReadyToUpload;
  if (AR提交结果控制器) AR提交结果控制器->set_selected_index(kSecondFormPage);
}

void ScanningArPaintingInterface::submit() {
  // All five inputs are checked, including the two from the first page; a missing input node reads
  // as empty and refuses the form too.
  for (const char* name : kFormInputs) {
    if (input_text(name).empty()) {
      snowy::services(world()).log->error("数据输入错误");
      return;
    }
  }
  // Keeps another tap from starting a second upload while this one runs.
  if (snowy::UiNode* button = ui("提交作品_0_提交")) button->set_touchable(false);
  snowy::services(world()).log->error("发送提交作品的申请");
  start_task(UploadPictures());
}

void ScanningArPaintingInterface::go_home() {
  snowy::services(world()).log->error("回到主页");
  world().load_scene(scene_ids::kHome);
}

void ScanningArPaintingInterface::start_again() {
  // Set before the reload: with a number stored, start() would otherwise open the result page,
  // while this flag makes follows_recognition() true.
  if (游戏管理器* entry = record(world())) entry->是否重复上传 = true;
  world().load_scene(world().active_scene_index());
}

// --- The upload ------------------------------------------------------------------------------

snowy::Task ScanningArPaintingInterface::UploadPictures() {
  // The upload object lives in the coroutine's frame, so the form values kept by first_step() are
  // still there when second_step() runs after the wait.
  snowy::Services& s = snowy::services(world());
  ::UploadPictures upload(
      s, world());  // the class of app/scan_submit/upload_pictures.h, not this operation
  std::optional<snowy::HttpRequest> request = upload.first_step(inputs());
  if (!request) co_return;
  // Restarts the bar from empty; update() moves it while the task is suspended below.
  upload_seconds_ = 0;
  show(kUploadTrack, true);
  snowy::HttpResponse reply = co_await snowy::http_request(s.http, std::move(*request));
  show(kUploadTrack, false);
  if (!upload.second_step(reply)) {
    world().load_scene(scene_ids::kHome);
    co_return;
  }
  show_upload_result(upload.number());
}

EntryFormValues ScanningArPaintingInterface::inputs() const {
  // The order must match the fields of EntryFormValues, which are filled by position; "级别" goes
  // into 年龄.
  return {input_text("作品名称"), input_text("设计概念"), input_text("参赛者姓名"),
          input_text("就读学校"), input_text("级别")};
}

void ScanningArPaintingInterface::show_upload_result(const std::string& number) {
  if (snowy::UiNode* field = ui("作品编号")) field->set_text(number);
  状态 = kReadyToUpload;
  // The pages are set directly because refresh_page() may no longer run: the number just stored
  // makes follows_recognition() false unless this is a re-upload.
  if (AR检测结果控制器) AR检测结果控制器->set_selected_index(kSubmissionPage);
  if (AR提交结果控制器) AR提交结果控制器->set_selected_index(kResultPage);
  show("上传模块", false);
}

// --- Helpers -------------------------------------------------------------------------------------

// Children are found anywhere below the root: the package nests its pages in groups and cards.
snowy::UiNode* ScanningArPaintingInterface::ui(const char* name) const {
  return screen_.find(name);
}

void ScanningArPaintingInterface::show(const char* name, bool shown) const {
  if (snowy::UiNode* node = ui(name)) node->set_visible(shown);
}

std::string ScanningArPaintingInterface::input_text(const char* name) const {
  snowy::UiNode* input = ui(name);
  return input ? input->text() : std::string();
}

void ScanningArPaintingInterface::declare_fields(snowy::Fields& fields) {
  fields.add("main", main);
  fields.add("AR检测结果控制器", AR检测结果控制器);
  fields.add("AR提交结果控制器", AR提交结果控制器);
  fields.add("相机上的火车", 相机上的火车);
  fields.add("场景相机", 场景相机);
  fields.add("AR物体", AR物体);
  fields.add("AR识别检测对象", AR识别检测对象);
  fields.add("capture_camera", capture_camera);
  fields.add("状态", 状态);
}
