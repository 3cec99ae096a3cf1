#include "host/window_presenter.h"

#include <chrono>

#include "platform/core/world.h"
#include "platform/ui/gui_pass.h"
#include "platform/ui/ui_draw.h"
#include "sim/device/device.h"

namespace snowy::host {
namespace {

// A fingerprint of the last GUI pass's labels and boxes (what draw_gui draws).
uint64_t gui_look(const World& world) {
  const GuiPass* gui = GuiPass::find(world);
  if (!gui) return 0;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const GuiItem& item : gui->last_pass()) {
    const GuiStyle& st = item.style;
    mix(&item.kind, sizeof item.kind);
    mix(&item.rect, sizeof item.rect);
    mix(item.text.data(), item.text.size());
    mix(&st.text_color, sizeof st.text_color);
    for (const std::optional<Rgba>& c : {st.fill, st.stroke}) {
      bool has = c.has_value();
      mix(&has, 1);
      if (c) mix(&*c, sizeof *c);
    }
    mix(&st.font_size, sizeof st.font_size);
    mix(&st.align, sizeof st.align);
    mix(&st.valign, sizeof st.valign);
    mix(&st.wrap, sizeof st.wrap);
  }
  return h;
}

}  // namespace

WindowPresenter::WindowPresenter(World& world, SdlWindow& window)
    : world_(world), window_(window), hook_(world.on(Phase::end_of_frame, [this] { present(); })) {}

// The screen is composed again only when the cameras drew something else or the UI would look
// different: drawing the UI is most of a still screen's frame.
void WindowPresenter::present() {
  const Image* cameras = sim::cameras_screen_image(world_);
  uint64_t look = ui_look(world_) ^ gui_look(world_);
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
