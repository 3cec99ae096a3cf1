#pragma once
// A simulated device: the app's World with real services (SQLite settings, libcurl HTTP, files
// under one folder), a settable clock and a fixed frame time, stepped frame by frame.
//
// Deterministic by construction: simulated time, a seeded random generator, and network requests
// that complete (in real time, within a bound) before the next frame starts, unless the peer holds
// them on purpose (`held_requests` tells the device how many are held).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ar/detecting_image_provider.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "platform/render/image.h"
#include "platform/services/services.h"

namespace snowy::sim {

struct DeviceOptions {
  // Holds data/, cache/, pictures/, assets/ of the device; "" for the desktop's own folders
  // (XDG data, cache and pictures of the app "snowy-express"), as a window's host uses them.
  std::string root;
  std::string assets_source;  // the app's packaged assets (the repository's assets/ folder)
  std::string server_base_url = "https://127.0.0.1";
  std::string ca_file;  // trust anchor of the device ("" = the system store)
  std::string partner_page_1, partner_page_2;
  std::string picture_hosts;  // see AppConfig::picture_hosts
  uint64_t seed = 1;
  LocalDateTime clock{2021, 5, 1, 12, 0, 0};
  double frame_time = 1.0 / 60;
  int screen_width = 750, screen_height = 1334;
  ScreenOrientation orientation = ScreenOrientation::portrait;
  bool echo_log = false;  // also print every log line to stderr
  // How many recent lines the log keeps in memory (0: the log's own bound, Log::kCaptureLines).
  std::size_t log_capture_lines = 0;
  // Real time (a window's host): the device's clock is this machine's local clock, each frame
  // lasts what the host measured (frame_of), and the frame loop only polls the network instead of
  // waiting for requests to complete. Off (the simulator): simulated, deterministic time.
  bool real_time = false;
  // The device's network when it is not the real one (an in-memory client in tests): not owned,
  // outlives the device. Null: libcurl, trusting `ca_file`.
  HttpClient* http = nullptr;
};

class Device {
 public:
  explicit Device(DeviceOptions options);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();

  // Opens the device's storage (settings store); "" on success, else the reason.
  std::string open();
  // Launches the app: a fresh World with the app's scenes; the platform opens build index 0.
  // A plain launch meets the app's first screens; `intent` names a screen that the launch
  // scene opens instead (as a link to it would), for instance scene_names::kHome.
  void launch(const std::string& intent = "");
  // Loads a scene at once, as the platform would (by build index or by name); false if unknown.
  bool load(int build_index);
  bool load(const std::string& name);
  // Ends the app (quit notification, all objects destroyed) and launches it again (as launch()
  // with that intent); settings and files survive.
  void restart(const std::string& intent = "");
  bool launched() const { return world_ != nullptr; }

  // Runs frames. Only the last frame of a call draws the screen (the one a screenshot shows):
  // headless frames draw only what something reads.
  void frame(int count = 1);
  // One frame lasting `seconds`, which draws the screen (a window's host measures them and shows
  // every frame); the clock advances with it unless the device runs in real time.
  void frame_of(double seconds);
  // Runs frames until `seconds` of simulated time have passed (the last one draws the screen).
  void wait(double seconds);
  void set_frame_time(double seconds) { options_.frame_time = seconds; }
  void set_screen(int width, int height, ScreenOrientation orientation);
  void set_focus(bool focused);
  void reseed(uint64_t seed);

  World& world() { return *world_; }
  Services& services() { return services_; }
  Log& log() { return log_; }
  SettableClock& clock() { return clock_; }
  SettingsStore& settings() { return *settings_; }
  RecordingBrowser& browser() { return browser_; }
  // The gallery: albums under the device's pictures folder; the permission is granted unless a
  // script refuses it.
  FolderGallery& gallery() { return *gallery_; }
  // The device's AR hardware: the sheets before its camera and what tracking reports about them.
  // Both outlive restarts; each launch installs them on the new World (ar::ArSession).
  ar::ScriptedImageProvider& ar_tracking() { return *ar_tracking_; }
  ar::SyntheticCamera& ar_camera() { return *ar_camera_; }
  // Tracking by detection in the camera's frames instead of the script (`ar tracking`), and the
  // camera itself (`ar source`): null for the synthetic camera. Both outlive restarts too.
  ar::DetectingImageProvider& ar_detector() { return *ar_detector_; }
  void use_detection(bool detecting);
  bool detecting() const { return detecting_; }
  void use_frame_source(std::shared_ptr<ar::FrameSource> source);
  // The intrinsics of camera sources made from now on (`ar intrinsics`): a calibration, or else
  // a field of view across the long side in degrees.
  std::optional<ar::CameraIntrinsics> ar_calibration;
  std::optional<float> ar_field_of_view;  // none: the sources say nothing (the default, assumed)
  const DeviceOptions& options() const { return options_; }

  // Number of requests the peer holds unanswered on purpose; the frame loop does not wait for
  // those. Set by whoever runs the peer (the simulator's entry stub).
  std::function<size_t()> held_requests;
  // Called by launch() with the app's new World, before its first scene loads.
  std::function<void(World&)> on_launch;

  // The screen as the user sees it: every camera's image with the UI drawn over it.
  Image screenshot();

 private:
  void install_systems(World& world);
  void install_ar(World& world);
  void end_world();
  void settle_network();
  void poll_network();
  void follow_app_orientation();
  void step(bool last_of_run);

  DeviceOptions options_;
  Log log_;
  SettableClock clock_;
  SystemClock system_clock_;  // the clock of a real-time device
  Random random_;
  RecordingBrowser browser_;
  std::unique_ptr<FolderGallery> gallery_;
  std::unique_ptr<RetryingSettingsStore> settings_;
  double running_seconds_ = 0;            // frames' time since the device was made
  std::unique_ptr<HttpClient> own_http_;  // the real client, unless options_.http is set
  HttpClient* http_ = nullptr;
  Services services_;
  std::shared_ptr<ar::ScriptedImageProvider> ar_tracking_ =
      std::make_shared<ar::ScriptedImageProvider>();
  std::shared_ptr<ar::SyntheticCamera> ar_camera_ = std::make_shared<ar::SyntheticCamera>();
  std::shared_ptr<ar::DetectingImageProvider> ar_detector_ =
      std::make_shared<ar::DetectingImageProvider>();
  std::shared_ptr<ar::FrameSource> ar_source_;
  bool detecting_ = false;
  std::unique_ptr<World> world_;
};

// The screen of a World as its user sees it: what the cameras drew in the last frame (a plain
// backdrop when no camera draws to the screen), with the UI and the immediate-mode GUI over it.
// Written into `picture`, which keeps its memory from frame to frame.
void compose_screen(World& world, Image& picture);
// What the cameras that draw to the screen drew in the last frame (of the screen's size), or
// nullptr when none does.
const Image* cameras_screen_image(const World& world);

}  // namespace snowy::sim
