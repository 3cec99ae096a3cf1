#pragma once
// WebApp: the app in the browser. It assembles the same device as the simulator and the window
// (sim/Device: the app's services, systems and scenes) in real time, with the browser's back
// ends in place of the desktop's: the canvas, touches and the hidden text input, the rear camera,
// fetch, IndexedDB behind the persistent folder, the share sheet, new tabs, the wake lock.
//
// One frame per animation frame of the page (frame()): the page's input, the device's frame,
// the present, the screen's size and orientation, and the persistent folder written back when
// the frame changed it.
//
// The page preloads only what the first screens show; the rest of the assets is fetched once the
// first screen is up, and a scene that needs it waits for it (World::hold_scene_loads) with a
// word on the page.
//
// Requires: the main thread; one WebApp per page.

#include <memory>
#include <string>

#include "sim/device/device.h"
#include "web/web_input.h"

namespace snowy::web {

class WebCamera;
class WebGallery;
class WebBrowser;
class WebSound;

struct WebOptions {
  std::string data_dir = "/persist";       // IndexedDB behind it
  std::string assets_dir = "/app/assets";  // partly preloaded, the rest after the first screen
  std::string origin;                      // the page's origin: the entry server's base URL
};

class WebApp {
 public:
  // Opens the device and launches the app; nullptr with `error` set when it cannot.
  static std::unique_ptr<WebApp> open(const WebOptions& options, std::string& error);
  ~WebApp();
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  // One frame, `seconds` after the last.
  void frame(double seconds);
  sim::Device& device() { return *device_; }

 private:
  WebApp() = default;
  std::string start(const WebOptions& options);
  void follow_screen();
  void camera_refused(const std::string& why);
  void report_scene();
  bool wait_for_later_files(const std::string& scene);
  void follow_later_files();

  std::unique_ptr<sim::Device> device_;
  std::shared_ptr<WebCamera> camera_;
  std::unique_ptr<WebGallery> gallery_;
  std::unique_ptr<WebBrowser> browser_;
  std::unique_ptr<WebSound> sound_;  // null without Web Audio
  WebInput input_;
  bool focused_ = true;
  bool wake_locked_ = false;
  bool go_home_ = false;
  std::string shown_scene_;
  enum class WaitNotice { none, arriving, retrying };
  WaitNotice wait_notice_ = WaitNotice::none;  // what the page says while a scene waits
};

}  // namespace snowy::web
