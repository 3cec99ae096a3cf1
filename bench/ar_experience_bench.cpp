// A headless frame of the AR experience (scene 2): a 1280 x 720 camera image of the coloured sheet
// before a 750 x 1334 portrait screen, the free train with its video, animation and lights, the
// panel drawn over the picture. The counters give the share of each phase of the frame.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/ar/sheet_description.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracking.h"
#include "platform/core/world.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_draw.h"
#include "sim/demo/demo_road.h"
#include "sim/device/device.h"

namespace {

using namespace snowy;
using Clock = std::chrono::steady_clock;

constexpr const char* kPhaseNames[] = {"fixed",       "input",  "update", "tasks",
                                       "late_update", "render", "gui",    "end_of_frame"};

// Takes the time at the end of every phase of the World's frames (its hooks join last).
struct PhaseClock {
  std::array<Connection, kPhaseCount> hooks;
  std::array<Clock::time_point, kPhaseCount> ends;
  std::array<double, kPhaseCount> seconds{};
  Clock::time_point start;

  explicit PhaseClock(World& world) {
    for (size_t i = 0; i < kPhaseCount; ++i)
      hooks[i] = world.on(static_cast<Phase>(i), [this, i] { ends[i] = Clock::now(); });
  }
  void begin() {
    start = Clock::now();
    ends.fill(Clock::time_point::min());
  }
  // After a frame: adds each phase's time (from the end of the one before); a phase that did not
  // run (no fixed step in this frame) adds nothing. What follows the last phase (deferred
  // destroys, the device's network wait) counts as "after".
  void add(Clock::time_point finished) {
    Clock::time_point from = start;
    for (size_t i = 0; i < kPhaseCount; ++i) {
      if (ends[i] == Clock::time_point::min()) continue;
      seconds[i] += std::chrono::duration<double>(ends[i] - from).count();
      from = ends[i];
    }
    after += std::chrono::duration<double>(finished - from).count();
  }
  double after = 0;
};

struct Experience {
  std::string root =
      (std::filesystem::temp_directory_path() / "snowy-bench-ar-experience").string();
  sim::Device device;
  bool ok = false;

  static sim::DeviceOptions options(const std::string& root) {
    sim::DeviceOptions o;
    o.root = root;
    o.assets_source = SNOWY_SOURCE_DIR "/assets";
    return o;
  }
  Experience() : device((std::filesystem::remove_all(root), options(root))) {
    if (!device.open().empty()) return;
    ar::LoadedSheet sheet = ar::load_sheet(SNOWY_SOURCE_DIR "/assets/sheets/train.json");
    if (!sheet.ok()) return;
    const ar::PixelRect& a = sheet.description.colouring_area;
    device.ar_camera().set_format(ar::CameraFormat::rgba, 1280, 720);
    device.ar_camera().set_look("train", sim::coloured_sheet(sheet.reference.picture->read_pixels(),
                                                             a.x, a.y, a.width, a.height));
    move(0);
    device.ar_tracking().set_state("train", ar::TrackingState::tracking);
    device.launch();
    device.load(2);
    device.wait(6);  // the panel is up, the train found and free, its video running
    ok = device.world().find("雪夜快线") != nullptr;
  }
  ~Experience() { std::filesystem::remove_all(root); }
  // A slightly different pose each frame, so the camera image is new every time.
  void move(int i) {
    const ar::Pose pose = ar::sheet_pose({0.0005f * (i % 9), -0.02f, 0.40f}, {-30, 0, 0});
    device.ar_camera().set_pose("train", pose);
    device.ar_tracking().set_pose("train", pose);
  }
};

void BM_ArExperienceFrame(benchmark::State& state) {
  Experience x;
  if (!x.ok) return state.SkipWithError("the AR experience did not start");
  PhaseClock clock(x.device.world());
  const bool draw_panel = state.range(0) != 0;
  double ui_seconds = 0;
  Image screen;
  int i = 0;
  for (auto _ : state) {
    x.move(++i);
    clock.begin();
    x.device.frame();
    clock.add(Clock::now());
    if (draw_panel) {
      const auto t0 = Clock::now();
      screen = snowy::screenshot(x.device.world());
      draw_ui(x.device.world(), screen);
      ui_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  for (size_t p = 0; p < kPhaseCount; ++p)
    state.counters[std::string("ms_") + kPhaseNames[p]] = clock.seconds[p] / n * 1000;
  state.counters["ms_after"] = clock.after / n * 1000;
  if (draw_panel) state.counters["ms_panel_drawn"] = ui_seconds / n * 1000;
}
BENCHMARK(BM_ArExperienceFrame)->Arg(0)->Arg(1)->ArgNames({"panel"})->Unit(benchmark::kMillisecond);

}  // namespace
