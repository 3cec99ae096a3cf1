// The virtual exhibition: a headless frame of a station while the train rides, and putting a
// downloaded picture on the train's material against libpng's own plain decode of it.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/state/game_manager.h"
#include "app/state/scene_map.h"
#include "platform/media/animator.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/picture.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/memory_http_client.h"
#include "sim/device/device.h"

namespace {

// A 512 x 512 picture with the detail of a child's colouring: smooth areas, edges and grain.
std::vector<uint8_t> colouring_png() {
  snowy::Image image(512, 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool stripe = ((x + y * 2) / 40) % 2 == 0;
      const auto grain = static_cast<uint8_t>((x * 2654435761u ^ y * 40503u) >> 28);
      image.set(x, y,
                {static_cast<uint8_t>((stripe ? 210 : 60) + grain),
                 static_cast<uint8_t>((stripe ? 50 : 160) + grain),
                 static_cast<uint8_t>(x / 3 + grain), 255});
    }
  return snowy::encode_png(image);
}

// The station "欢欣站" a second after the first departure, the picture on the train, riding.
void BM_RidingStationFrame(benchmark::State& state) {
  const std::string root = std::filesystem::temp_directory_path() / "snowy-bench-ride";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  snowy::MemoryHttpClient http;
  const std::vector<uint8_t> png = colouring_png();
  http.add_answer("GET", "https://entries.test/Train/api/select.php?id=7",
                  "作品,概念,小明,学校,entries.test/p/7.png,7");
  http.add_answer("GET", "https://entries.test/p/7.png", std::string(png.begin(), png.end()), 200,
                  "image/png");
  snowy::sim::DeviceOptions options;
  options.root = root;
  options.assets_source = SNOWY_SOURCE_DIR "/assets";
  options.server_base_url = "https://entries.test";
  options.http = &http;
  snowy::sim::Device device(options);
  if (!device.open().empty()) {
    state.SkipWithError("the device cannot open its storage");
    return;
  }
  device.launch(std::string(scene_names::kHome));
  device.frame(2);
  游戏管理器::游戏数据管理器(device.world())->GameTimageID = std::string("7");
  device.load("欢欣站");
  device.wait(8);
  auto* ride = device.world().find_with_tag("场景");
  if (!ride || !ride->get<snowy::Animator>()->enabled()) {
    state.SkipWithError("the train is not riding");
    return;
  }
  for (auto _ : state) device.frame();
  state.SetLabel("750 x 1334, ride camera 1");
}
BENCHMARK(BM_RidingStationFrame)->Unit(benchmark::kMillisecond);

void BM_LibpngPlainDecode512(benchmark::State& state) {
  const std::vector<uint8_t> png = colouring_png();
  std::vector<uint8_t> pixels(512 * 512 * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngPlainDecode512)->Unit(benchmark::kMillisecond);

// What the ride screen does with the picture's bytes: decode, make a texture, put it on the
// material (the libpng decode above is the reference).
void BM_DecodeAndApplyPicture512(benchmark::State& state) {
  const std::vector<uint8_t> png = colouring_png();
  auto material = snowy::make_material(snowy::Shader::standard);
  for (auto _ : state) {
    snowy::DecodedPicture decoded = snowy::decode_picture(png);
    material->set_main_texture(snowy::make_texture(std::move(decoded.image), "entry picture"));
    benchmark::DoNotOptimize(material->main_texture().get());
  }
}
BENCHMARK(BM_DecodeAndApplyPicture512)->Unit(benchmark::kMillisecond);

}  // namespace
