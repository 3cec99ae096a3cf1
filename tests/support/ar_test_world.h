#pragma once
// A World with an in-memory log, real folders under a fresh temporary root, a small screen, the
// render system and the entry record: for the tests of the colouring capture and of the scenes
// that hold it. Frames are stepped at 1/60 s.

#include <string>

#include "app/state/game_manager.h"
#include "platform/render/render_system.h"
#include "platform/services/paths.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_test.h"

namespace ar_test {

using snowy::testing::psnr;

class TestWorld : public snowy::testing::WorldTest {
 protected:
  TestWorld() {
    services().paths = snowy::device_paths_under(root_.path());
    world().screen().width = 160;
    world().screen().height = 120;
    snowy::install_render_system(world());
    ensure_entry_record(world());
  }
  ~TestWorld() override { end_world(); }  // before the folders go

  std::string root() const { return root_.path(); }
  size_t log_count(const std::string& text) const {
    return log().count(snowy::LogLevel::error, text) + log().count(snowy::LogLevel::info, text);
  }

 private:
  snowy::testing::TempDir root_;
};

}  // namespace ar_test
