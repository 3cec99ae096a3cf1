#include "web/web_presenter.h"

#include <chrono>

#include "platform/core/world.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/ui_draw.h"
#include "sim/device/device.h"
#include "web/browser_calls.h"

namespace snowy::web {

WebPresenter::WebPresenter(World& world)
    : world_(world), hook_(world.on(Phase::end_of_frame, [this] { present(); })) {}

// A still screen is composed again only when its UI would look different: drawing the UI is
// most of such a frame. The immediate-mode GUI (debug overlays) is drawn every frame it shows.
void WebPresenter::present() {
  auto start = std::chrono::steady_clock::now();
  const Image* cameras = sim::cameras_screen_image(world_);
  const GuiPass* gui = GuiPass::find(world_);
  bool gui_shown = gui && !gui->last_pass().empty();
  uint64_t look = ui_look(world_);
  bool same = !screen_.empty() && !gui_shown && look == last_look_ &&
              cameras_shown_ == (cameras != nullptr) &&
              (!cameras || cameras->pixels == last_cameras_) &&
              screen_.width == world_.screen().width && screen_.height == world_.screen().height;
  if (!same) {
    sim::compose_screen(world_, screen_);
    last_look_ = look;
    cameras_shown_ = cameras != nullptr;
    if (cameras) last_cameras_ = cameras->pixels;
    snowy_web_present(screen_.pixels.data(), screen_.width, screen_.height);
  }
  present_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace snowy::web
