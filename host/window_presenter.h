#pragma once
// WindowPresenter: the window as a system of the device's World. At the end of every frame
// (after the GUI pass and the frame's last tasks) it composes the screen as the user sees it,
// the cameras' image with the UI over it, and presents it in the window.
//
// Ownership: a World system (World::add_system); the window outlives every World it serves.
// Requires: the main thread.

#include <cstdint>
#include <vector>

#include "host/sdl_window.h"
#include "platform/core/event.h"
#include "platform/render/image.h"

namespace snowy {
class World;
}

namespace snowy::host {

class WindowPresenter {
 public:
  WindowPresenter(World& world, SdlWindow& window);
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // The picture presented last (the screen's pixels, before scaling into the window).
  const Image& last_screen() const { return screen_; }
  // Seconds the last present took (upload and swap), for the frame statistics.
  double last_present_seconds() const { return present_seconds_; }

 private:
  void present();

  World& world_;
  SdlWindow& window_;
  Image screen_;
  uint64_t last_look_ = 0;             // ui_look of the UI in screen_
  bool cameras_shown_ = false;         // screen_ holds a camera image (else the backdrop)
  std::vector<uint8_t> last_cameras_;  // the camera image in screen_
  double present_seconds_ = 0;
  Connection hook_;
};

}  // namespace snowy::host
