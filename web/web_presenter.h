#pragma once
// WebPresenter: the page's canvas as a system of the device's World. At the end of every frame
// it composes the screen as the user sees it (the cameras' image with the UI over it) and puts
// it on the canvas, whose pixels are the device's (CSS size times the pixel ratio).
//
// Ownership: a World system (World::add_system). Requires: the main thread.

#include <cstdint>
#include <vector>

#include "platform/core/event.h"
#include "platform/render/image.h"

namespace snowy {
class World;
}

namespace snowy::web {

class WebPresenter {
 public:
  explicit WebPresenter(World& world);
  WebPresenter(const WebPresenter&) = delete;
  WebPresenter& operator=(const WebPresenter&) = delete;

  const Image& last_screen() const { return screen_; }
  double last_present_seconds() const { return present_seconds_; }

 private:
  void present();

  World& world_;
  Image screen_;
  uint64_t last_look_ = 0;
  bool cameras_shown_ = false;
  std::vector<uint8_t> last_cameras_;
  double present_seconds_ = 0;
  Connection hook_;
};

}  // namespace snowy::web
