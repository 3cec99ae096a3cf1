// The simulated AR camera: rendering a frame of the printed sheet (1280 x 720, RGBA and YUV),
// converting an RGBA frame to planes alone, and the camera background painting a changed frame
// on a 750 x 1334 portrait screen.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/camera_frame.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/world.h"
#include "platform/render/render_system.h"

namespace {

using namespace snowy;
using namespace snowy::ar;

struct Rig {
  World world;
  std::shared_ptr<SyntheticCamera> camera = std::make_shared<SyntheticCamera>();
  bool ok = false;
  Rig() {
    install_render_system(world);
    install_ar_session(world, std::make_shared<ScriptedImageProvider>(), camera);
    create_ar_camera(world);
    LoadedSheet sheet = load_sheet(std::string(SNOWY_SOURCE_DIR) + "/assets/sheets/train.json");
    ok = sheet.ok();
    if (ok)
      world.create("origin").add<TrackedImageManager>().reference_library.add(sheet.reference);
  }
  // A slightly different pose each time, so every frame is rendered anew.
  void move(int i) {
    camera->set_pose("train", sheet_pose({0.001f * (i % 7), 0, 0.4f}, {-25, 10, 5}));
  }
};

void BM_SyntheticCameraFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) return state.SkipWithError("the sheet asset is missing");
  rig.camera->set_format(state.range(0) ? CameraFormat::yuv : CameraFormat::rgba, 1280, 720);
  int i = 0;
  for (auto _ : state) {
    rig.move(++i);
    benchmark::DoNotOptimize(rig.camera->acquire(rig.world).version);
  }
}
BENCHMARK(BM_SyntheticCameraFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"yuv"})
    ->Unit(benchmark::kMillisecond);

void BM_RgbaToYuv(benchmark::State& state) {
  Image rgba(1280, 720);
  for (size_t i = 0; i < rgba.pixels.size(); ++i)
    rgba.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  std::vector<uint8_t> luma, chroma;
  for (auto _ : state) {
    rgba_to_yuv(rgba, luma, chroma);
    benchmark::DoNotOptimize(chroma.data());
  }
}
BENCHMARK(BM_RgbaToYuv)->Unit(benchmark::kMicrosecond);

void BM_ArFrameWithNewCameraImage(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) return state.SkipWithError("the sheet asset is missing");
  int i = 0;
  for (auto _ : state) {
    rig.move(++i);
    rig.world.step(1.0 / 60);  // new frame onto the material, painted behind the scene
  }
}
BENCHMARK(BM_ArFrameWithNewCameraImage)->Unit(benchmark::kMillisecond);

void BM_ArFrameWithUnchangedCameraImage(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) return state.SkipWithError("the sheet asset is missing");
  rig.move(0);
  rig.world.step(1.0 / 60);
  for (auto _ : state) rig.world.step(1.0 / 60);  // the cached picture is copied
}
BENCHMARK(BM_ArFrameWithUnchangedCameraImage)->Unit(benchmark::kMillisecond);

}  // namespace
