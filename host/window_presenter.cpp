#include "host/window_presenter.h"

#include <chrono>

#include "platform/core/world.h"
#include "platform/ui/ui_draw.h"
#include "sim/device.h"

namespace snowy::host {

WindowPresenter::WindowPresenter(World& world, SdlWindow& window)
    : world_(world), window_(window), hook_(world.on(Phase::end_of_frame, [this] { present(); })) {}

// The screen is composed again only when the cameras drew something else or the UI would look
// different: drawing the UI is most of a still screen's frame.
void WindowPresenter::present() {
  const Image* cameras = sim::cameras_screen_image(world_);
  uint64_t look = ui_look(world_);
  bool same = !screen_.empty() && look == last_look_ && cameras_shown_ == (cameras != nullptr) &&
              (!cameras || cameras->pixels == last_cameras_);
  if (!same) {
    sim::compose_screen(world_, screen_);
    last_look_ = look;
    cameras_shown_ = cameras != nullptr;
    if (cameras) last_cameras_ = cameras->pixels;
  }
  auto start = std::chrono::steady_clock::now();
  window_.set_screen_size(world_.screen().width, world_.screen().height);
  window_.present(screen_, !same);
  present_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace snowy::host
