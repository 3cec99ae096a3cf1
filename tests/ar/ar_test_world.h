/*
 * Gives each test its own world, wired to a log the test can read and to folders on disk, and a
 * picture comparison for judging images. The constructor fills the services before installing
 * them, and sets a screen of 160 x 120 before installing the renderer. Tests build their scene in
 * that world, advance it with frame() and then look at the objects or the log.
 */
#pragma once
// A World with in-memory log and real folders under a fresh temporary root, for the tests of the
// colouring capture. Frames are stepped at 1/60 s.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/game_manager.h"
#include "platform/core/world.h"
#include "platform/render/image.h"
#include "platform/render/render_system.h"
#include "platform/services/services.h"

namespace ar_test {

// Peak signal-to-noise ratio over the colour channels; 0 for pictures of different sizes.
inline double psnr(const snowy::Image& a, const snowy::Image& b) {
  // Two empty pictures also score 0; without that check no difference would be summed and they
  // would pass as identical with 99.
  if (a.width != b.width || a.height != b.height || a.empty()) return 0;
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    se += d * d;
    ++n;
  }
  if (se == 0) return 99;
  // A difference of 1 in every colour value gives a mean square of 1 and so about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

class TestWorld : public ::testing::Test {
 protected:
  TestWorld() {
    root_ = std::filesystem::temp_directory_path() /
            ("snowy_ar_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(root_);
    services_.log = &log_;
    services_.paths = snowy::device_paths_under(root_.string());
    world_ = std::make_unique<snowy::World>();
    snowy::install_services(*world_, services_);
    world_->screen().width = 160;
    world_->screen().height = 120;
    snowy::install_render_system(*world_);
    ensure_entry_record(*world_);
  }
  ~TestWorld() override {
    // The world goes before its folders, and the error code keeps a failed removal from throwing
    // out of the destructor.
    world_->quit();
    world_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  snowy::World& world() { return *world_; }
  snowy::Log& log() { return log_; }
  snowy::Services& services() { return services_; }
  std::string root() const { return root_.string(); }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) world_->step(1.0 / 60);
  }
  size_t log_count(const std::string& text) const {
    return log_.count(snowy::LogLevel::error, text) + log_.count(snowy::LogLevel::info, text);
  }

 private:
  static int& counter() {
    static int c = 0;
    return c;
  }
  std::filesystem::path root_;
  snowy::Log log_;
  snowy::Services services_;
  std::unique_ptr<snowy::World> world_;
};

}  // namespace ar_test
