#include "web/web_app.h"

#include <chrono>

#include "app/state/scene_map.h"
#include "platform/ar/opencv_pool_backend.h"
#include "platform/core/worker_pool.h"
#include "platform/services/config.h"
#include "platform/ui/ui_font.h"
#include "web/browser_calls.h"
#include "web/web_browser.h"
#include "web/web_camera.h"
#include "web/web_gallery.h"
#include "web/web_presenter.h"
#include "web/web_sound.h"

namespace snowy::web {
namespace {

ScreenOrientation orientation_of(int code) {
  switch (code) {
    case 2:
      return ScreenOrientation::portrait_upside_down;
    case 3:
      return ScreenOrientation::landscape_left;
    case 4:
      return ScreenOrientation::landscape_right;
    default:
      return ScreenOrientation::portrait;
  }
}

constexpr double kSearchWhileFollowingSeconds = 0.5;
constexpr int kSearchIterations = 300;

// SNOWY.later's states (snowy_web.js).
constexpr int kLaterInPlace = 2, kLaterFailed = 3;

// The scenes that need only the first package: the first screens and home. Every other scene
// (the AR screens with their sounds and the detector's features, the stations) waits for the
// later one.
bool needs_only_first_package(const std::string& scene) {
  for (std::string_view first :
       {scene_names::kLaunch, scene_names::kArEntry, scene_names::kIntroLoader, scene_names::kHome,
        scene_names::kInfoPanel})
    if (scene == first) return true;
  return false;
}

}  // namespace

std::unique_ptr<WebApp> WebApp::open(const WebOptions& options, std::string& error) {
  std::unique_ptr<WebApp> app(new WebApp());
  error = app->start(options);
  if (!error.empty()) return nullptr;
  return app;
}

WebApp::~WebApp() {
  device_.reset();
  sound_.reset();
  snowy_web_flush_storage();
}

std::string WebApp::start(const WebOptions& options) {
  ConfigResult config = load_config(options.assets_dir + "/config/snowy.conf");
  sim::DeviceOptions d;
  d.root = options.data_dir;
  d.assets_source = options.assets_dir;
  d.real_time = true;
  d.echo_log = true;  // the log's lines go to the browser's console
  d.server_base_url = options.origin;
  d.partner_page_1 = config.config.partner_page_1;
  d.partner_page_2 = config.config.partner_page_2;
  d.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  int w = 0, h = 0, o = 1;
  snowy_web_screen_size(&w, &h, &o);
  d.screen_width = w;
  d.screen_height = h;
  d.orientation = orientation_of(o);
  device_ = std::make_unique<sim::Device>(d);
  if (std::string e = device_->open(); !e.empty()) return "the device's storage: " + e;
  if (!config.ok()) device_->log().error(config.error);

  gallery_ = std::make_unique<WebGallery>();
  browser_ = std::make_unique<WebBrowser>(device_->log());
  device_->services().gallery = gallery_.get();
  device_->services().browser = browser_.get();

  // The page preloads a subset of the font (the app's texts and the common characters of names
  // and schools); the rest of it comes with the full font, beside the page.
  if (UiFont* font = ui_font()) {
    font->set_fallback([log = &device_->log()] {
      const char* path = "/fonts/wqy-microhei.ttc";
      if (!snowy_web_load_font("fonts/wqy-microhei.ttc", path)) {
        log->error("web: the full font cannot be loaded; rare characters are left out");
        return std::string();
      }
      log->info("web: the full font is loaded");
      return std::string(path);
    });
  }
  camera_ = std::make_shared<WebCamera>();
  camera_->on_refused = [this](const std::string& why) { camera_refused(why); };
  device_->use_frame_source(camera_);
  device_->use_detection(true);
  // The page's frames share one thread with the search for sheets: while the sheet is followed,
  // the others are looked for twice a second instead of in every frame.
  device_->ar_detector().set_search_interval(kSearchWhileFollowingSeconds);
  // Where no sheet is in view the search's RANSAC runs every iteration it may, and in wasm that
  // is most of the search; 300 find the sheets of the frame set as often as 800 do (the
  // detection benchmark's BM_SheetDetectionIterations).
  ar::SheetDetector::Options detection;
  detection.search_iterations = kSearchIterations;
  device_->ar_detector().set_detector_options(detection);

  sound_ = WebSound::open();
  if (!sound_) device_->log().error("this browser has no Web Audio: the app runs without sound");
  device_->on_launch = [this](World& world) {
    world.hold_scene_loads(
        [this](const std::string& scene) { return wait_for_later_files(scene); });
    world.add_system<WebPresenter>();
    if (sound_) sound_->join(world);
  };
  device_->log().info("web: " + std::to_string(w) + " x " + std::to_string(h) + ", entry server " +
                      d.server_base_url);
  // One on a page that is not cross-origin isolated (the one-thread program).
  device_->log().info("web: threads " + std::to_string(WorkerPool::shared().threads()));
#if defined(__EMSCRIPTEN_PTHREADS__)
  // The threaded program's OpenCV has no threads of its own: its loops (the tracker's optical
  // flow, the search's pyramids and warps) take the pool's.
  ar::use_worker_pool_for_opencv();
#endif
  device_->launch();
  return "";
}

// Said on the page (in the app's language) and on the log; the app goes back home before the
// next frame.
void WebApp::camera_refused(const std::string& why) {
  device_->log().error("the camera: " + why);
  snowy_web_notice(("要用相機才能看到你的填色紙：" + why +
                    "。請在瀏覽器的設定裡允許這個網頁使用相機，再試一次。")
                       .c_str());
  go_home_ = true;
}

// A scene that needs the assets fetched after the first screen waits for them, with a word on
// the page, instead of opening without its sounds and features.
bool WebApp::wait_for_later_files(const std::string& scene) {
  const int state = snowy_web_later_state();
  if (state == kLaterInPlace || needs_only_first_package(scene)) return false;
  snowy_web_load_later();  // asked again after a failure (at most every few seconds)
  // Once they failed, the page says so until they are here.
  const WaitNotice notice = state == kLaterFailed || wait_notice_ == WaitNotice::retrying
                                ? WaitNotice::retrying
                                : WaitNotice::arriving;
  if (notice != wait_notice_) {
    if (wait_notice_ == WaitNotice::none)
      device_->log().info("web: " + scene + " waits for the app's other files");
    wait_notice_ = notice;
    snowy_web_notice(notice == WaitNotice::retrying
                         ? "其餘的檔案沒有下載成功，正在重試……請檢查網路連線。"
                         : "正在下載其餘的檔案，請稍候……");
  }
  return true;
}

void WebApp::follow_later_files() {
  if (wait_notice_ == WaitNotice::none || snowy_web_later_state() != kLaterInPlace) return;
  wait_notice_ = WaitNotice::none;
  snowy_web_notice("");
}

void WebApp::follow_screen() {
  int w = 0, h = 0, o = 1;
  snowy_web_screen_size(&w, &h, &o);
  const Screen& s = device_->world().screen();
  if (w != s.width || h != s.height || orientation_of(o) != s.orientation)
    device_->set_screen(w, h, orientation_of(o));
  bool never_sleep = s.sleep_timeout == Screen::kNeverSleep;
  if (never_sleep != wake_locked_) {
    wake_locked_ = never_sleep;
    snowy_web_wake_lock(never_sleep ? 1 : 0);
  }
  bool focused = snowy_web_focused() != 0;
  if (focused != focused_) {
    focused_ = focused;
    device_->set_focus(focused);
  }
}

// Each scene change goes on the log, so that whoever watches the console (the browser test, a
// developer) knows which screen the app shows.
void WebApp::report_scene() {
  const std::string& name = device_->world().active_scene_name();
  if (name == shown_scene_) return;
  // The first screen is up: the rest of the assets may come now.
  if (shown_scene_.empty()) snowy_web_load_later();
  shown_scene_ = name;
  device_->log().info("web: scene " + name);
}

void WebApp::frame(double seconds) {
  if (!device_->launched()) return;
  follow_screen();
  if (go_home_) {
    go_home_ = false;
    device_->load(std::string(scene_names::kHome));
  }
  input_.take(device_->world());
  device_->frame_of(seconds);
  camera_->check();
  input_.follow_text_focus(device_->world());
  report_scene();
  follow_later_files();
  snowy_web_flush_storage();
}

}  // namespace snowy::web
