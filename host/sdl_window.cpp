/*
 * Opens a desktop window through SDL and draws the device's picture into it, scaled and centred.
 * open() sets up the video subsystem, window and renderer in that order, and the destructor takes
 * them down in reverse, also when open() gives up half way. update_view() derives the scale and
 * offsets from the current sizes; open(), set_screen_size() and present() all call it, so view()
 * matches the latest of those calls. The texture is made lazily by present() and replaced when the
 * picture's size changes.
 */
#include "host/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace snowy::host {
namespace {
// Share of the desktop the window may take, leaving room for panels and title bars.
constexpr float kDesktopShare = 0.9f;
}  // namespace

// Takes the tighter of the two ratios, so both sides fit. A 750 x 1334 screen on a 1920 x 1080
// desktop gives 2.304 across and about 0.729 down; 0.729 wins and the window becomes 546 x 972.
float fit_scale(int sw, int sh, int dw, int dh) {
  // A size of zero or less would divide by zero or turn the scale negative, so it counts as "no
  // scaling".
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 1;
  float s = std::min(kDesktopShare * static_cast<float>(dw) / static_cast<float>(sw),
                     kDesktopShare * static_cast<float>(dh) / static_cast<float>(sh));
  return std::min(1.0f, s);
}

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int sw, int sh,
                                           std::string& error) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // An explicit SDL_VIDEODRIVER skips this test, since such a driver may need neither variable.
  if (!asked && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    error = std::string(kNoDisplay) + " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // Without a display SDL falls back to drivers that draw nowhere; a window nobody sees is no
  // window, unless SDL_VIDEODRIVER asks for one of them on purpose.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    // No SdlWindow exists yet, so its destructor cannot balance the SDL_InitSubSystem above; it is
    // done by hand here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    error = std::string(kNoDisplay) + " (DISPLAY and WAYLAND_DISPLAY lead to none)";
    return nullptr;
  }
  // From here on each early return destroys w, which releases whatever was created and quits the
  // subsystem.
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  w->view_.screen_width = sw;
  w->view_.screen_height = sh;
  // Preset to the screen's own size, so a failed query still leaves a usable area: the scale is
  // then 0.9.
  SDL_Rect desktop{0, 0, sw, sh};
  SDL_GetDisplayUsableBounds(0, &desktop);
  float scale = fit_scale(sw, sh, desktop.w, desktop.h);
  int ww = std::max(1, static_cast<int>(std::lround(sw * scale)));
  int wh = std::max(1, static_cast<int>(std::lround(sh * scale)));
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww,
                                wh, SDL_WINDOW_RESIZABLE);
  if (!w->window_) {
    error = std::string("the window cannot open (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  // The first call lets SDL pick a driver; the software renderer is the fallback when that one
  // cannot start.
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    error = std::string("the window cannot draw (") + SDL_GetError() + ")";
    return nullptr;
  }
  // SDL reads this hint when a texture is created, so it has to be set before the first present().
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->update_view();
  return w;
}

// The texture belongs to the renderer and the renderer to the window, hence this order. The null
// checks serve objects that open() left half built.
SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::set_screen_size(int width, int height) {
  // An unchanged size leaves the window alone, so the size and place the user gave it survive.
  if (width == view_.screen_width && height == view_.screen_height) return;
  view_.screen_width = width;
  view_.screen_height = height;
  SDL_Rect desktop{0, 0, width, height};
  // Measures the display the window is on now, whereas open() had no window yet and used display
  // 0.
  SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &desktop);
  float scale = fit_scale(width, height, desktop.w, desktop.h);
  SDL_SetWindowSize(window_, std::max(1, static_cast<int>(std::lround(width * scale))),
                    std::max(1, static_cast<int>(std::lround(height * scale))));
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  update_view();
}

// The screen fills the window's shorter fit, centred.
void SdlWindow::update_view() {
  int ww = 0, wh = 0;
  // Output size is in drawing pixels, which can differ from the window size on high-density
  // displays; the window size is the fallback.
  SDL_GetRendererOutputSize(renderer_, &ww, &wh);
  if (ww <= 0 || wh <= 0) SDL_GetWindowSize(window_, &ww, &wh);
  view_.window_width = ww;
  view_.window_height = wh;
  float sw = static_cast<float>(view_.screen_width), sh = static_cast<float>(view_.screen_height);
  // For a 750 x 1334 screen in a 1000 x 1000 window the height decides: scale about 0.75, picture
  // 562 wide, offset_x about 219 and offset_y 0.
  view_.scale = std::min(static_cast<float>(ww) / sw, static_cast<float>(wh) / sh);
  // Written as a negation so that NaN is caught as well as zero; ScreenView divides by this scale.
  if (!(view_.scale > 0)) view_.scale = 1;
  view_.offset_x = (static_cast<float>(ww) - sw * view_.scale) / 2;
  view_.offset_y = (static_cast<float>(wh) - sh * view_.scale) / 2;
}

void SdlWindow::present(const Image& screen, bool changed) {
  update_view();
  if (!texture_ || texture_width_ != screen.width || texture_height_ != screen.height) {
    // A new texture holds no picture yet, so the upload must happen even if the caller says
    // nothing changed.
    changed = true;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 screen.width, screen.height);
    texture_width_ = screen.width;
    texture_height_ = screen.height;
  }
  SDL_SetRenderDrawColor(renderer_, 12, 12, 16, 255);
  SDL_RenderClear(renderer_);
  if (texture_ && !screen.empty()) {
    // The pitch is in bytes: four per RGBA pixel, so 3000 for a row of 750.
    if (changed) SDL_UpdateTexture(texture_, nullptr, screen.pixels.data(), screen.width * 4);
    SDL_Rect dst{static_cast<int>(std::lround(view_.offset_x)),
                 static_cast<int>(std::lround(view_.offset_y)),
                 static_cast<int>(std::lround(screen.width * view_.scale)),
                 static_cast<int>(std::lround(screen.height * view_.scale))};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  // Read back before SDL_RenderPresent, because the back buffer's content is undefined afterwards.
  // One request yields one capture, and a failed read leaves an empty image.
  if (capture_wanted_) {
    capture_wanted_ = false;
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    capture_ = Image(ww, wh);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, capture_.pixels.data(),
                             ww * 4) != 0)
      capture_ = Image();
  }
  SDL_RenderPresent(renderer_);
}

double SdlWindow::refresh_rate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  // SDL reports a rate of 0 when it is unknown; callers divide by the result, so it must stay
  // above zero.
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

uint32_t SdlWindow::window_id() const { return SDL_GetWindowID(window_); }

std::string SdlWindow::renderer_name() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) return info.name;
  return "unknown";
}

}  // namespace snowy::host
