#pragma once
// A World with an in-memory log, a recording browser, its media and a portrait screen
// (750 x 1334), stepped at 60 frames per second. For tests of scene components.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/media/media_system.h"
#include "platform/services/services.h"

namespace snowy::testing {

class SceneWorld : public ::testing::Test {
 protected:
  SceneWorld() {
    services_.log = &log_;
    services_.browser = &browser_;
    world_ = std::make_unique<World>();
    install_services(*world_, services_);
    world_->add_system<MediaSystem>();
    world_->screen().width = 750;
    world_->screen().height = 1334;
  }
  ~SceneWorld() override {
    world_->quit();
    world_.reset();
  }

  World& world() { return *world_; }
  Log& log() { return log_; }
  Services& services() { return services_; }
  RecordingBrowser& browser() { return browser_; }
  MediaSystem& media() { return *world_->system<MediaSystem>(); }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) world_->step(1.0 / 60);
  }
  // Runs frames until that much time has passed (to within a frame's rounding).
  void wait(double seconds) {
    const double until = world_->time() + seconds - 1e-7;
    while (world_->time() < until) frame();
  }
  size_t logged(const std::string& text) const {
    return log_.count(LogLevel::error, text) + log_.count(LogLevel::info, text);
  }

 private:
  Log log_;
  RecordingBrowser browser_;
  Services services_;
  std::unique_ptr<World> world_;
};

}  // namespace snowy::testing
