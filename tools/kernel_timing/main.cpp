// Rough timings of the vector kernels against their scalar twins, without Google Benchmark, for
// builds where it is not at hand (the ARM build of scripts/arm-kernel-test.sh, run under
// qemu-user, whose figures say how the twins compare there, not how fast a phone is). The
// benchmarks in bench/ are the measurements of record.
//
// Usage: kernel_timing [rounds]   prints the median milliseconds of each kernel, vector and scalar.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ar/camera_frame.h"
#include "platform/ar/sheet_segment.h"
#include "platform/render/background_rect.h"
#include "platform/render/texture.h"

namespace {

using namespace snowy;

constexpr int kCameraWidth = 1280, kCameraHeight = 720;
constexpr int kScreenWidth = 1080, kScreenHeight = 2340;

double median_ms(int rounds, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void report(const char* name, int rounds, const std::function<void(bool vector)>& run) {
  const double vector = median_ms(rounds, [&] { run(true); });
  const double scalar = median_ms(rounds, [&] { run(false); });
  std::printf("%-36s vector %8.2f ms   scalar %8.2f ms   scalar / vector %5.2f\n", name, vector,
              scalar, scalar / vector);
}

Image camera_picture() {
  Image picture(kCameraWidth, kCameraHeight);
  for (int y = 0; y < kCameraHeight; ++y)
    for (int x = 0; x < kCameraWidth; ++x)
      picture.set(x, y, {uint8_t(x * 3 + y), uint8_t((x ^ y) * 5), uint8_t(y * 9), 255});
  return picture;
}

std::shared_ptr<Material> planes_material(const Image& picture) {
  std::vector<uint8_t> luma, chroma;
  ar::rgba_to_yuv(picture, luma, chroma);
  auto y = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto c = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  y->set_data(TextureFormat::r8, kCameraWidth, kCameraHeight, luma);
  c->set_data(TextureFormat::rg8, kCameraWidth / 2, kCameraHeight / 2, chroma);
  auto m = make_material(Shader::camera_background);
  m->set_texture("_textureY", y);
  m->set_texture("_textureCbCr", c);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Image picture = camera_picture();
  Image screen(kScreenWidth, kScreenHeight);
  const raster::Target target{screen.pixels.data(), nullptr, kScreenWidth, kScreenHeight};
  // A phone held upright: the camera's long side down the screen, cropped to the screen's shape.
  const float crop =
      (1.0f - float(kScreenWidth) * kCameraWidth / kScreenHeight / kCameraHeight) / 2;
  const raster::CornerUvs turned{{{1, crop}, {1, 1 - crop}, {0, 1 - crop}, {0, crop}}};
  const auto planes = planes_material(picture);
  const auto rgba = make_material(Shader::camera_background, make_texture(picture));
  report("camera background, planes", rounds,
         [&](bool v) { raster::draw_background_rect(target, *planes, turned, {v}); });
  report("camera background, RGBA", rounds,
         [&](bool v) { raster::draw_background_rect(target, *rgba, turned, {v}); });

  std::vector<uint8_t> luma, chroma;
  report("RGBA to planes, 1280 x 720", rounds, [&](bool v) {
    ar::rgba_to_yuv(picture, luma, chroma,
                    v ? ar::InstructionSet::best : ar::InstructionSet::baseline);
  });

  // A sheet seen slightly in perspective across the whole camera image, row by row.
  const ar::detail::SheetSampling sheet{ar::detail::rgba_sampler(picture),
                                        1 / 0.21f,
                                        1 / 0.297f,
                                        float(kCameraWidth),
                                        float(kCameraHeight),
                                        true};
  Image frame(kCameraWidth, kCameraHeight);
  report("sheet segments, 1280 x 720", rounds, [&](bool v) {
    const ar::detail::SegmentDrawer draw = ar::detail::segment_drawer(
        sheet.picture, v ? ar::InstructionSet::best : ar::InstructionSet::baseline);
    for (int y = 0; y < kCameraHeight; ++y) {
      const float s = 1.0f + 0.0002f * y, b = (y / float(kCameraHeight) - 0.5f) * 0.297f * s;
      const ar::detail::SegmentStart at{-0.105f * s, b, s, 0.21f * s / kCameraWidth, 0, 0};
      draw(frame.row(y), kCameraWidth, at, sheet);
    }
  });
  return 0;
}
