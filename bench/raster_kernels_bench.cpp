// The rasterizer's vector kernels inside whole draws, on the calling thread: the standard shader's
// runs (a textured grid seen in perspective, depth tested, as the train's body) and the camera
// image's packed row blocks (a fine grid textured by a 1280 x 720 camera image, planes or RGBA, as
// the capture draws it). SNOWY_SCALAR=1 measures the scalar twins.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/rasterizer.h"
#include "platform/render/texture.h"

namespace {

using namespace snowy;

constexpr int kWidth = 1080, kHeight = 1080;

std::shared_ptr<Texture> pattern(int w, int h) {
  Image picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.set(x, y, {uint8_t(x * 3 + y), uint8_t((x ^ y) * 5), uint8_t(y * 9), 255});
  return make_texture(picture);
}

std::shared_ptr<Material> camera_planes(int w, int h) {
  const int cw = w / 2, ch = h / 2;
  std::vector<uint8_t> luma(size_t(w) * h), chroma(size_t(2) * cw * ch);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 % 251);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 37 % 251);
  auto y = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto c = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  y->set_data(TextureFormat::r8, w, h, luma);
  c->set_data(TextureFormat::rg8, cw, ch, chroma);
  auto m = make_material(Shader::camera_background);
  m->set_texture("_textureY", y);
  m->set_texture("_textureCbCr", c);
  return m;
}

// A 64 x 64 grid of quads, textured 512 x 512, tilted away in perspective over most of the
// target: runs of a few to a few dozen pixels.
void BM_StandardShaderDraw(benchmark::State& state) {
  const auto mesh = Mesh::make_grid(64, 64, 4, 4);
  const auto material = make_material(Shader::standard, pattern(512, 512));
  std::vector<uint8_t> color(size_t(kWidth) * kHeight * 4);
  std::vector<float> depth(size_t(kWidth) * kHeight);
  const raster::Target target{color.data(), depth.data(), kWidth, kHeight};
  const Mat4 model =
      Mat4::translate_rotate_scale({0, -0.3f, 3.2f}, Quat::euler({-60, 15, 0}), {1, 1, 1});
  const Mat4 projection = Mat4::perspective(60, 1, 0.3f, 50);
  raster::Rasterizer r;
  for (auto _ : state) {
    raster::clear(target, {0, 0, 0, 1}, false, true);
    r.draw(target, *mesh, *material, model, projection, {});
    benchmark::DoNotOptimize(color.data());
  }
}
BENCHMARK(BM_StandardShaderDraw)->Unit(benchmark::kMillisecond);

// A 48 x 27 grid over the whole target, textured by a 1280 x 720 camera image (arg: 1 planes,
// 0 RGBA), slightly turned so that no run is a plain copy.
void BM_CameraImageTriangles(benchmark::State& state) {
  const auto mesh = Mesh::make_grid(48, 27, 1.9f, 1.9f);
  const auto material = state.range(0)
                            ? camera_planes(1280, 720)
                            : make_material(Shader::camera_background, pattern(1280, 720));
  std::vector<uint8_t> color(size_t(kWidth) * kHeight * 4);
  const raster::Target target{color.data(), nullptr, kWidth, kHeight};
  const Mat4 model = Mat4::translate_rotate_scale({0, 0, 0}, Quat::euler({0, 0, 7}), {1, 1, 1});
  raster::Rasterizer r;
  for (auto _ : state) {
    r.draw(target, *mesh, *material, model, Mat4::identity(), {});
    benchmark::DoNotOptimize(color.data());
  }
}
BENCHMARK(BM_CameraImageTriangles)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"yuv"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
