// The camera background alone: a 1280 x 720 camera image (luminance/chrominance planes or RGBA)
// over a 1080 x 2340 portrait screen, turned a quarter as a phone held upright shows it, drawn by
// draw_background_rect on the calling thread. Arg: 1 for the planes, 0 for RGBA. SNOWY_SCALAR=1
// measures the scalar twins. BM_CameraBackground128 takes the build for 128-bit vectors (SSE4, the
// width of NEON and wasm SIMD128) where the processor runs it.

#include <benchmark/benchmark.h>

#include <hwy/targets.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/background_rect.h"
#include "platform/render/texture.h"

namespace {

using namespace snowy;

constexpr int kCameraWidth = 1280, kCameraHeight = 720;
constexpr int kScreenWidth = 1080, kScreenHeight = 2340;

std::shared_ptr<Material> camera_material(bool planes) {
  auto m = make_material(Shader::camera_background);
  if (!planes) {
    Image picture(kCameraWidth, kCameraHeight);
    for (int y = 0; y < kCameraHeight; ++y)
      for (int x = 0; x < kCameraWidth; ++x)
        picture.set(x, y, {uint8_t(x * 3 + y), uint8_t((x ^ y) * 5), uint8_t(y * 9), 255});
    m->set_main_texture(make_texture(picture));
    return m;
  }
  const int cw = kCameraWidth / 2, ch = kCameraHeight / 2;
  std::vector<uint8_t> luma(size_t{kCameraWidth} * kCameraHeight), chroma(size_t{2} * cw * ch);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 % 251);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 37 % 251);
  auto y = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto c = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  y->set_data(TextureFormat::r8, kCameraWidth, kCameraHeight, luma);
  c->set_data(TextureFormat::rg8, cw, ch, chroma);
  m->set_texture("_textureY", y);
  m->set_texture("_textureCbCr", c);
  return m;
}

void BM_CameraBackground(benchmark::State& state) {
  const auto material = camera_material(state.range(0) != 0);
  Image screen(kScreenWidth, kScreenHeight);
  // Turned a quarter: the camera's long side runs down the screen; cropped to the screen's shape.
  const float crop =
      (1.0f - float(kScreenWidth) * kCameraWidth / kScreenHeight / kCameraHeight) / 2;
  const raster::CornerUvs corners{{{1, crop}, {1, 1 - crop}, {0, 1 - crop}, {0, crop}}};
  const raster::Target target{screen.pixels.data(), nullptr, kScreenWidth, kScreenHeight};
  for (auto _ : state) {
    if (!raster::draw_background_rect(target, *material, corners)) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(screen.pixels.data());
  }
}
BENCHMARK(BM_CameraBackground)->Arg(1)->Arg(0)->ArgNames({"yuv"})->Unit(benchmark::kMillisecond);

#if HWY_ARCH_X86
void BM_CameraBackground128(benchmark::State& state) {
  if (!(hwy::SupportedTargets() & HWY_SSE4)) {
    state.SkipWithError("no SSE4");
    return;
  }
  hwy::SetSupportedTargetsForTest(HWY_SSE4);
  BM_CameraBackground(state);
  hwy::SetSupportedTargetsForTest(0);
}
BENCHMARK(BM_CameraBackground128)->Arg(1)->Arg(0)->ArgNames({"yuv"})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
