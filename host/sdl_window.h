#pragma once
// SdlWindow: the desktop window that shows the device's screen, through SDL2.
//
// The device's screen keeps its own size in pixels (750 x 1334 portrait by default); the window
// shows it at the phone's shape, scaled to fit the desktop, centred with dark bars when the user
// gives the window another shape. ScreenView maps window points to screen points, so input lands
// where the user sees it.
//
// Ownership: owns SDL's video subsystem for its life (one window per process). Requires: the
// main thread.

#include <memory>
#include <string>
#include <string_view>

#include "platform/render/image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace snowy::host {

// How every error of SdlWindow::open that comes from a missing display begins.
inline constexpr std::string_view kNoDisplay = "no display to open a window on";
inline bool is_no_display_error(std::string_view error) { return error.starts_with(kNoDisplay); }

// Where the device's screen lies in the window: window point = offset + screen point * scale.
struct ScreenView {
  float offset_x = 0, offset_y = 0;
  float scale = 1;
  int screen_width = 750, screen_height = 1334;  // the device's screen, pixels
  int window_width = 750, window_height = 1334;  // the window's drawing area, pixels

  // A window point (pixels from the window's top-left corner) in the engine's screen
  // coordinates (pixels from the screen's bottom-left corner, +y up).
  float engine_x(float window_x) const { return (window_x - offset_x) / scale; }
  float engine_y(float window_y) const {
    return static_cast<float>(screen_height) - (window_y - offset_y) / scale;
  }
};

// The scale at which a screen of that size fits a desktop area (at most 1: a phone's screen is
// never blown up beyond its pixels), keeping a margin for the desktop's own bars.
float fit_scale(int screen_width, int screen_height, int desktop_width, int desktop_height);

class SdlWindow {
 public:
  // Opens a window for a screen of that size; nullptr with `error` saying why (no display).
  static std::unique_ptr<SdlWindow> open(const std::string& title, int screen_width,
                                         int screen_height, std::string& error);
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow();

  // The device's screen changes its size (the device turned): the window takes the new shape.
  void set_screen_size(int width, int height);
  // Shows the screen picture (of the screen's size) and presents the window. `changed` false:
  // the picture is the one of the last present, already in the window's texture.
  void present(const Image& screen, bool changed = true);
  // What the window showed at the last present, read back from the renderer: window pixels.
  const Image& last_capture() const { return capture_; }
  // Asks the next present to read the window back into last_capture().
  void capture_next_present() { capture_wanted_ = true; }

  ScreenView view() const { return view_; }
  // The display's refresh rate in frames per second (60 when the display does not say).
  double refresh_rate() const;
  uint32_t window_id() const;
  // How SDL draws (its renderer's name), for the log.
  std::string renderer_name() const;

 private:
  SdlWindow() = default;
  void update_view();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  ScreenView view_;
  Image capture_;
  bool capture_wanted_ = false;
};

}  // namespace snowy::host
