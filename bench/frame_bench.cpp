// A frame at a phone's pace: a whole frame of the AR scene (scene 2) on a 750 x 1334 or a
// 1080 x 2340 portrait screen with a new 1280 x 720 camera image every frame (RGBA and
// luminance/chrominance), the same frame while the sheet is being searched for, and the UI of
// whole screens drawn over a 750 x 1334 picture. The frame draws on as many threads as the
// process may use cores (pin with taskset) or SNOWY_THREADS says.
//
// The camera images of the AR frame are rendered before timing (two poses, alternated), so the
// frame pays for what a phone pays for: tracking, the region capture, the render-to-texture
// camera, the camera background, the train and the panel's UI; not for the simulator's camera.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ar_rig/sheet_light_correction.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/detecting_image_provider.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/render/render_system.h"
#include "platform/services/services.h"
#include "platform/ui/ui_draw.h"
#include "scenes/ar_scene.h"
#include "sim/device/device.h"

namespace {

using namespace snowy;

constexpr int kScreenWidth = 750, kScreenHeight = 1334;
// A phone that families hold: the larger screen.
constexpr int kLargeWidth = 1080, kLargeHeight = 2340;
constexpr int kCameraWidth = 1280, kCameraHeight = 720;

// Two camera images of the sheet, handed out in turn, each with a new version: the frame sees a
// new picture every time without the cost of making one.
class AlternatingCamera : public ar::FrameSource {
 public:
  void add(ar::CameraImage image) { images_.push_back(std::move(image)); }
  void next() { current_ = (current_ + 1) % images_.size(), ++version_; }
  const ar::CameraImage& acquire(World&) override {
    images_[current_].version = version_;
    return images_[current_];
  }

 private:
  std::vector<ar::CameraImage> images_;
  size_t current_ = 0;
  uint64_t version_ = 1;
};

ar::Pose pose_of_frame(int i) {
  return ar::sheet_pose({0.002f * i, -0.01f, 0.42f}, {40.0f + i, -15, -5});
}

Image read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  return decode_png(bytes).image;
}

// Scene 2 on a simulated device (launched as usual, so its datasets are in place), its camera
// replaced by the alternating images of the sheet a child coloured.
struct Scene2 {
  std::string root = std::filesystem::temp_directory_path() / "snowy-bench-scene2";
  std::unique_ptr<sim::Device> device;
  std::shared_ptr<AlternatingCamera> camera = std::make_shared<AlternatingCamera>();
  std::shared_ptr<ar::ScriptedImageProvider> tracking =
      std::make_shared<ar::ScriptedImageProvider>();
  int frame = 0;
  bool ok = false;

  int width, height;

  Scene2(ar::CameraFormat format, int screen_width, int screen_height)
      : width(screen_width), height(screen_height) {
    std::filesystem::remove_all(root);
    sim::DeviceOptions options;
    options.root = root;
    options.assets_source = SNOWY_SOURCE_DIR "/assets";
    options.screen_width = width, options.screen_height = height;
    device = std::make_unique<sim::Device>(options);
    if (!device->open().empty()) return;
    // The pictures: the coloured sheet seen from two poses.
    {
      World shooting;
      shooting.screen() = {width, height, ScreenOrientation::portrait, -1};
      ar::SyntheticCamera synthetic;
      synthetic.set_format(format, kCameraWidth, kCameraHeight);
      synthetic.add_sheet("train", 0.210f,
                          read_png(SNOWY_SOURCE_DIR "/tests/fixtures/sheets/train_coloured.png"));
      for (int i = 0; i < 2; ++i) {
        synthetic.set_pose("train", pose_of_frame(i));
        camera->add(synthetic.acquire(shooting));
      }
    }
    device->launch();
    device->frame(2);
    if (!device->load(2)) return;
    ar::install_ar_session(device->world(), tracking, camera);
    tracking->set_state("train", ar::TrackingState::tracking);
    tracking->set_pose("train", pose_of_frame(0));
    // Recognition starts a few seconds in (the panel switches tracking on); the frames measured
    // are those after the sheet was found, with the train standing on it.
    for (int i = 0; i < 60 * 10 && !train_shown(); ++i) step();
    for (int i = 0; i < 10; ++i) step();
    ok = train_shown();
  }
  ~Scene2() {
    device.reset();
    std::filesystem::remove_all(root);
  }
  bool train_shown() const { return device->world().find(ar_scene::kFreeModel) != nullptr; }

  // One frame as a phone shows it: the world's frame (the device draws its screen), then the UI
  // over the screen.
  void step() {
    camera->next();
    tracking->set_pose("train", pose_of_frame(++frame % 2));
    device->frame(1);
    if (RenderSystem* rs = RenderSystem::find(device->world()))
      draw_ui(device->world(), rs->screen_image());
  }
};

void BM_Scene2Frame(benchmark::State& state) {
  const bool large = state.range(1) != 0;
  Scene2 scene(state.range(0) ? ar::CameraFormat::yuv : ar::CameraFormat::rgba,
               large ? kLargeWidth : kScreenWidth, large ? kLargeHeight : kScreenHeight);
  if (!scene.ok) return state.SkipWithError("the train never appeared");
  // Without the light correction (its probe camera stays off too): what the correction costs.
  if (auto* correction = scene.device->world().find_first<SheetLightCorrection>())
    correction->CorrectLight = state.range(2) != 0;
  // Without the edge smoothing: what the anti-aliasing costs.
  RenderSystem::of(scene.device->world()).smooth_edges = state.range(3) != 0;
  for (auto _ : state) {
    scene.step();
    benchmark::DoNotOptimize(
        RenderSystem::find(scene.device->world())->screen_image().pixels.data());
  }
}
BENCHMARK(BM_Scene2Frame)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}, {1, 0}})
    ->ArgNames({"yuv", "large", "light_correction", "smooth_edges"})
    ->Unit(benchmark::kMillisecond);

// Lets frames go on while a search runs, where the provider can (as a window's device does).
template <class Provider>
void overlap_searches(Provider& provider) {
  if constexpr (requires { provider.set_search_overlap(true); }) provider.set_search_overlap(true);
}

// The scene-2 frame at 1080 x 2340 while the sheet is being searched for: real detection on
// camera images in which the sheet lies out of view, so every frame looks for it. Counters: the
// median and the worst frame (ms); compare with BM_Scene2Frame's tracked frame.
void BM_Scene2SearchingFrame(benchmark::State& state) {
  Scene2 scene(ar::CameraFormat::yuv, kLargeWidth, kLargeHeight);
  if (!scene.ok) return state.SkipWithError("the train never appeared");
  auto empty_view = std::make_shared<AlternatingCamera>();
  {
    World shooting;
    shooting.screen() = {kLargeWidth, kLargeHeight, ScreenOrientation::portrait, -1};
    ar::SyntheticCamera synthetic;
    synthetic.set_format(ar::CameraFormat::yuv, kCameraWidth, kCameraHeight);
    synthetic.add_sheet("train", 0.210f,
                        read_png(SNOWY_SOURCE_DIR "/tests/fixtures/sheets/train_coloured.png"));
    for (int i = 0; i < 2; ++i) {
      synthetic.set_pose("train", ar::sheet_pose({2.0f + 0.1f * i, 0, 0.42f}));
      empty_view->add(synthetic.acquire(shooting));
    }
  }
  auto detecting = std::make_shared<ar::DetectingImageProvider>();
  detecting->attach(&scene.device->world());
  overlap_searches(*detecting);
  ar::install_ar_session(scene.device->world(), detecting, empty_view);
  World& world = scene.device->world();
  auto frame = [&] {
    empty_view->next();
    scene.device->frame(1);
    if (RenderSystem* rs = RenderSystem::find(world)) draw_ui(world, rs->screen_image());
  };
  for (int i = 0; i < 5; ++i) frame();  // the sheets are learnt
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["worst_ms"] = times.back();
  detecting->attach(nullptr);
}
BENCHMARK(BM_Scene2SearchingFrame)->Iterations(120)->Unit(benchmark::kMillisecond);

// The UI of a scene's screen drawn over a whole 750 x 1334 picture (arg: the scene's build index).
void BM_UiDrawScreen(benchmark::State& state) {
  const std::string root = std::filesystem::temp_directory_path() / "snowy-bench-ui";
  std::filesystem::remove_all(root);
  sim::DeviceOptions options;
  options.root = root;
  options.assets_source = SNOWY_SOURCE_DIR "/assets";
  sim::Device device(options);
  if (!device.open().empty()) return state.SkipWithError("device storage could not be opened");
  device.launch();
  device.frame(2);
  if (!device.load(static_cast<int>(state.range(0))))
    return state.SkipWithError("the scene is unknown");
  device.frame(10);
  Image screen(kScreenWidth, kScreenHeight, {24, 32, 48, 255});
  const Image backdrop = screen;
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    screen.pixels = backdrop.pixels;
    state.ResumeTiming();
    error = draw_ui(device.world(), screen);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_UiDrawScreen)->Arg(1)->Arg(3)->ArgNames({"scene"})->Unit(benchmark::kMillisecond);

}  // namespace
