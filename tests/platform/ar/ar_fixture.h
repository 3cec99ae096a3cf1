#pragma once
// A World with the simulator's AR hardware (a scripted provider and a synthetic camera), a render
// system, an AR camera and a tracked-image manager knowing one sheet, the fixture sheet: four
// coloured quadrants (top left red, top right green, bottom left blue, bottom right yellow)
// with a magenta disc at the centre.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "tests/support/world_test.h"

namespace snowy::ar::test {

constexpr Rgba kRed{220, 30, 30, 255}, kGreen{30, 200, 40, 255}, kBlue{30, 60, 220, 255},
    kYellow{240, 220, 30, 255}, kMagenta{230, 0, 230, 255};

inline Image quadrant_sheet(int w = 210, int h = 297) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = 2 * x >= w, bottom = 2 * y >= h;
      Rgba c = bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
      const float dx = x + 0.5f - w / 2.0f, dy = y + 0.5f - h / 2.0f;
      if (dx * dx + dy * dy < (w / 12.0f) * (w / 12.0f)) c = kMagenta;
      img.set(x, y, c);
    }
  return img;
}

inline bool near(Rgba a, Rgba b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline std::string text(Rgba c) {
  std::string out = "(";
  out += std::to_string(c.r) + ", ";
  out += std::to_string(c.g) + ", ";
  out += std::to_string(c.b) + ")";
  return out;
}

class ArWorld : public snowy::testing::WorldTest {
 protected:
  ArWorld() {
    world().screen() = {750, 1334, ScreenOrientation::portrait};
    install_render_system(world());
    install_ar_session(world(), provider_, camera_);
    ar_camera_ = &create_ar_camera(world());
    GameObject& session = world().create("AR Session Origin");
    manager_ = &session.add<TrackedImageManager>();
    manager_->reference_library.add({"sheet", 0.21f, make_texture(quadrant_sheet(), "sheet")});
  }
  Camera& camera() { return *ar_camera_->get<Camera>(); }
  CameraBackground& background() { return *ar_camera_->get<CameraBackground>(); }
  TrackedImageManager& manager() { return *manager_; }
  ScriptedImageProvider& provider() { return *provider_; }
  SyntheticCamera& synthetic() { return *camera_; }
  GameObject& ar_camera() { return *ar_camera_; }

  // Puts the sheet at the pose for both the camera and the tracking.
  void place(const Pose& pose, TrackingState state = TrackingState::tracking) {
    provider_->set_pose("sheet", pose);
    provider_->set_state("sheet", state);
    camera_->set_pose("sheet", pose);
  }

 private:
  std::shared_ptr<ScriptedImageProvider> provider_ = std::make_shared<ScriptedImageProvider>();
  std::shared_ptr<SyntheticCamera> camera_ = std::make_shared<SyntheticCamera>();
  GameObject* ar_camera_ = nullptr;
  TrackedImageManager* manager_ = nullptr;
};

}  // namespace snowy::ar::test
