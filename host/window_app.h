#pragma once
// WindowApp: the window's host. It assembles the same device as the simulator (sim/Device: the
// app's services, systems and scenes) in real time with this machine's local clock, plugs the
// window into each World it launches (WindowPresenter), feeds the window's events to the
// device's input and paces frames to the display's refresh rate.
//
// Bad surroundings: no display is an error of open(); no audio device means no sound; a camera
// that cannot open (or goes away) falls back to the synthetic camera. Each says so on the log.
//
// Requires: the main thread; one WindowApp per process (SDL).

#include <memory>
#include <ostream>
#include <string>

#include "host/frame_stats.h"
#include "host/sdl_window.h"
#include "host/window_input.h"
#include "host/window_options.h"
#include "sim/device/device.h"

namespace snowy::sim {
class EntryKeeper;
class EntryStub;
}  // namespace snowy::sim

namespace snowy::host {

class LogFile;
class WindowCamera;
class WindowSound;

class WindowApp {
 public:
  // Opens the window and the device and launches the app; nullptr with `error` set when it
  // cannot (no display, storage that cannot open, a stub that cannot start).
  static std::unique_ptr<WindowApp> open(WindowOptions options, std::ostream& out,
                                         std::string& error);
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;
  // Ends the app (quit notifications), then closes the window.
  ~WindowApp();

  // One frame: the window's events, the device's frame, the present, then the wait until the
  // display's next frame (unless `paced` is false). False once the user closed the window.
  bool frame(bool paced = true);
  // Frames until the window closes (or options.frames are done); the exit code.
  int run();

  sim::Device& device() { return *device_; }
  SdlWindow& window() { return *window_; }
  // The speakers, or nullptr when there is no audio device.
  WindowSound* sound() { return sound_.get(); }
  FrameStats& stats() { return stats_; }
  // The screen picture presented last, as the window showed it before scaling.
  const Image& last_screen() const;

 private:
  explicit WindowApp(WindowOptions options, std::ostream& out);
  std::string start();
  // Starts the loopback stand-in of the entry server and points the device at it.
  std::string start_stub(sim::DeviceOptions& device);
  void on_launch(World& world);
  void turn_device();
  void follow_text_focus();
  void handle_events();

  WindowOptions options_;
  std::ostream& out_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<sim::EntryKeeper> keeper_;  // before stub_: it answers on the stub's threads
  std::unique_ptr<sim::EntryStub> stub_;
  std::unique_ptr<WindowCamera> camera_;
  std::unique_ptr<WindowSound> sound_;  // null without an audio device
  std::unique_ptr<sim::Device> device_;
  std::unique_ptr<LogFile> log_file_;  // after device_: it follows the device's log
  WindowInput input_;
  FrameStats stats_;
  double last_frame_start_ = -1;
  double next_deadline_ = 0;
  bool quit_ = false;
  std::string stub_dir_;
  bool stub_dir_is_temporary_ = false;
};

}  // namespace snowy::host
