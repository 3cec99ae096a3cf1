// The capture's light correction on the real sheet: pictures of it under known lights, made by
// multiplying the print by the light (and lifting black), come back as printed.
#include "platform/ar/print_light_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/ar/sheet_description.h"
#include "platform/core/worker_pool.h"

namespace snowy::ar {
namespace {

constexpr int kProbeWidth = 192;

struct Sheet {
  Image print;
  PixelRect area, probe_area;
  int probe_height = 0;
  PrintReference reference;
};

const Sheet& sheet() {
  static const Sheet* s = [] {
    auto* s = new Sheet;
    const LoadedSheet loaded = load_sheet(SNOWY_SOURCE_DIR "/assets/sheets/train.json");
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    s->print = loaded.reference.picture->read_pixels();
    s->area = loaded.description.colouring_area;
    s->probe_area = light_probe_area(s->area, s->print.width, s->print.height);
    s->probe_height = kProbeWidth * s->probe_area.height / s->probe_area.width;
    s->reference = PrintReference(s->print, s->area, kProbeWidth, s->probe_height);
    return s;
  }();
  return *s;
}

// A light: RGB gains at sheet pixel (x, y), and the share of it the camera adds as black.
struct Light {
  std::function<std::array<float, 3>(float x, float y)> gain;
  float black = 0;
};

// The sheet's rectangle `rect` at w × h (nearest pixel) under `light`.
Image photo(const PixelRect& rect, int w, int h, const Light& light) {
  const Image& print = sheet().print;
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float sx = rect.x + (x + 0.5f) * rect.width / w,
                  sy = rect.y + (y + 0.5f) * rect.height / h;
      const uint8_t* p =
          &print.pixels[(static_cast<size_t>(sy) * print.width + static_cast<size_t>(sx)) * 4];
      const std::array<float, 3> g = light.gain(sx, sy);
      for (int c = 0; c < 3; ++c) {
        const float seen = g[c] * (light.black * 255 + (1 - light.black) * p[c]);
        out.pixels[(static_cast<size_t>(y) * w + x) * 4 + c] =
            static_cast<uint8_t>(std::clamp(seen, 0.0f, 255.0f) + 0.5f);
      }
    }
  return out;
}

// Mean absolute difference per channel between two pictures of the same size.
double mean_difference(const Image& a, const Image& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    ++n;
  }
  return sum / n;
}

TEST(PrintLightCorrection, PutsTheSheetBackIntoPlainLightUnderEachLight) {
  const Sheet& s = sheet();
  const float left = float(s.probe_area.x), span = float(s.probe_area.width);
  struct Case {
    const char* name;
    Light light;
  };
  const Case cases[] = {
      {"warm", {[](float, float) {
         return std::array<float, 3>{1.0f, 0.82f, 0.58f};
       }}},
      {"cool", {[](float, float) {
         return std::array<float, 3>{0.78f, 0.92f, 1.0f};
       }}},
      {"dim", {[](float, float) {
         return std::array<float, 3>{0.42f, 0.41f, 0.39f};
       }}},
      {"a lamp on the left", {[=](float x, float) {
         const float g = 1.0f - 0.6f * (x - left) / span;
         return std::array<float, 3>{g, 0.95f * g, 0.85f * g};
       }}},
  };
  const int w = 256, h = 256 * s.area.height / s.area.width;
  const Image truth = photo(s.area, w, h, {[](float, float) {
                              return std::array<float, 3>{1, 1, 1};
                            }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image probe = photo(s.probe_area, kProbeWidth, s.probe_height, c.light);
    Image picture = photo(s.area, w, h, c.light);
    const PrintLight light = estimate_print_light(probe.pixels, s.reference);
    ASSERT_TRUE(light.valid);
    const double before = mean_difference(picture, truth);
    remove_print_light(picture.pixels, w, h, light);
    EXPECT_LT(mean_difference(picture, truth), 3.0) << "before: " << before;
  }
}

// The correction runs in bands of rows shared out over the pool: any thread count gives the same
// bytes, and a picture whose height is no multiple of a band gets its last rows corrected too.
TEST(PrintLightCorrection, EveryThreadCountCorrectsEveryRowAlike) {
  const Sheet& s = sheet();
  const float top = float(s.area.y), span = float(s.area.height);
  const Light lamp{[=](float, float y) {
    const float g = 1.0f - 0.5f * (y - top) / span;
    return std::array<float, 3>{g, 0.9f * g, 0.8f * g};
  }};
  const PrintLight light = estimate_print_light(
      photo(s.probe_area, kProbeWidth, s.probe_height, lamp).pixels, s.reference);
  ASSERT_TRUE(light.valid);
  const int w = 97, h = 83;  // five bands of 16 rows and one of 3
  const Image truth = photo(s.area, w, h, {[](float, float) {
                              return std::array<float, 3>{1, 1, 1};
                            }});
  auto last_rows = [&](const Image& picture) {
    Image rows(w, 3);
    std::memcpy(rows.pixels.data(), &picture.pixels[static_cast<size_t>(h - 3) * w * 4],
                rows.pixels.size());
    return rows;
  };
  std::vector<uint8_t> one_thread;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WorkerPool::resize_shared(threads);
    Image picture = photo(s.area, w, h, lamp);
    const double before = mean_difference(last_rows(picture), last_rows(truth));
    remove_print_light(picture.pixels, w, h, light);
    EXPECT_LT(mean_difference(last_rows(picture), last_rows(truth)), 4.0) << "before: " << before;
    if (one_thread.empty())
      one_thread = picture.pixels;
    else
      EXPECT_EQ(picture.pixels, one_thread);
  }
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
}

// A print with solid ink in and around its area: a camera that shows black as dark grey gets its
// black point taken out too.
TEST(PrintLightCorrection, TakesOutTheBlackPointWhereThePrintHasSolidInk) {
  Image print(400, 400, Rgba{255, 255, 255, 255});
  auto fill = [&](int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        std::memcpy(&print.pixels[(static_cast<size_t>(y) * 400 + x) * 4], &c, 4);
  };
  for (int i = 0; i < 6; ++i) fill(40 + 55 * i, 15, 70 + 55 * i, 35, {10, 10, 10, 255});
  fill(120, 150, 280, 250, {20, 20, 20, 255});
  fill(150, 100, 250, 130, {40, 160, 220, 255});  // a blue the child painted
  const PixelRect area{50, 50, 300, 300};
  const PixelRect probe_area = light_probe_area(area, 400, 400);
  const int ph = kProbeWidth * probe_area.height / probe_area.width;
  const PrintReference reference(print, area, kProbeWidth, ph);
  auto shoot = [&](const PixelRect& rect, int w, int h, float black, float gain) {
    Image out(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = rect.x + (x * rect.width + rect.width / 2) / w;
        const int sy = rect.y + (y * rect.height + rect.height / 2) / h;
        for (int c = 0; c < 3; ++c) {
          const float p = print.pixels[(static_cast<size_t>(sy) * 400 + sx) * 4 + c];
          out.pixels[(static_cast<size_t>(y) * w + x) * 4 + c] =
              static_cast<uint8_t>(gain * (black * 255 + (1 - black) * p) + 0.5f);
        }
      }
    return out;
  };
  const Image probe = shoot(probe_area, kProbeWidth, ph, 0.15f, 0.9f);
  const PrintLight light = estimate_print_light(probe.pixels, reference);
  ASSERT_TRUE(light.valid);
  EXPECT_NEAR(light.black, 0.15, 0.03);
  Image picture = shoot(area, 150, 150, 0.15f, 0.9f);
  remove_print_light(picture.pixels, 150, 150, light);
  EXPECT_LT(mean_difference(picture, shoot(area, 150, 150, 0, 1)), 3.0);
}

TEST(PrintLightCorrection, LeavesPlainLightAndPicturesItCannotReadAsTheyAre) {
  const Sheet& s = sheet();
  const Light plain{[](float, float) { return std::array<float, 3>{1, 1, 1}; }};
  const Image probe = photo(s.probe_area, kProbeWidth, s.probe_height, plain);
  EXPECT_FALSE(estimate_print_light(probe.pixels, s.reference).valid);

  // A probe of another size, and one that shows no sheet at all (a dark room).
  EXPECT_FALSE(estimate_print_light(std::vector<uint8_t>(16, 200), s.reference).valid);
  const Image dark(kProbeWidth, s.probe_height, Rgba{0, 0, 0, 255});
  EXPECT_FALSE(estimate_print_light(dark.pixels, s.reference).valid);
  Image picture = photo(s.area, 64, 64, plain);
  const Image before = picture;
  remove_print_light(picture.pixels, 64, 64, PrintLight{});
  EXPECT_EQ(picture.pixels, before.pixels);
}

TEST(PrintLightCorrection, AHandOverTheSheetDoesNotDarkenTheLight) {
  const Sheet& s = sheet();
  const Light warm{[](float, float) { return std::array<float, 3>{1.0f, 0.85f, 0.65f}; }};
  Image probe = photo(s.probe_area, kProbeWidth, s.probe_height, warm);
  // Skin over the right third of the probe, band and area alike.
  for (int y = s.probe_height / 4; y < s.probe_height; ++y)
    for (int x = kProbeWidth * 2 / 3; x < kProbeWidth; ++x) {
      uint8_t* p = &probe.pixels[(static_cast<size_t>(y) * kProbeWidth + x) * 4];
      p[0] = 190, p[1] = 140, p[2] = 110;
    }
  const PrintLight light = estimate_print_light(probe.pixels, s.reference);
  ASSERT_TRUE(light.valid);
  const float expected[3] = {1.0f, 0.85f, 0.65f};
  for (float u : {-1.0f, 0.0f, 1.0f})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(light.at(c, u, 0), expected[c], 0.04) << u << " " << c;
}

}  // namespace
}  // namespace snowy::ar
