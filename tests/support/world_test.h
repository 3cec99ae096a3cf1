#pragma once
// A test with a World whose services hold an in-memory log (and whatever else a test points them
// at), stepped at a fixed 1/60 s. The World quits and goes before the log and the services.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/world.h"
#include "platform/services/log.h"
#include "platform/services/services.h"

namespace snowy::testing {

class WorldTest : public ::testing::Test {
 protected:
  static constexpr double kFrameTime = 1.0 / 60;

  WorldTest() {
    services_.log = &log_;
    world_ = std::make_unique<World>();
    install_services(*world_, services_);
  }
  ~WorldTest() override { end_world(); }

  World& world() { return *world_; }
  Log& log() { return log_; }
  const Log& log() const { return log_; }
  Services& services() { return services_; }

  void frame(int count = 1) {
    for (int i = 0; i < count; ++i) world_->step(kFrameTime);
  }

  // Quits and destroys the World now (for a test whose own members must outlive it; the
  // destructor does it otherwise). Idempotent.
  void end_world() {
    if (!world_) return;
    world_->quit();
    world_.reset();
  }

 private:
  Log log_;
  Services services_;
  std::unique_ptr<World> world_;
};

}  // namespace snowy::testing
