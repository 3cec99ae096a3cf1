// The room's light read from a camera image: the brightest part (the sheet's paper) tells how
// bright and what colour the light is.
#include "app/ar_rig/camera_light_estimate.h"

#include <gtest/gtest.h>

#include "platform/render/image.h"

namespace {

// A dark-wood desk with a sheet of paper on it, both in the light `light` (RGB gains).
snowy::Image desk_with_paper(float r, float g, float b) {
  snowy::Image image(320, 180, snowy::Rgba{120, 80, 50, 255});
  for (int y = 40; y < 140; ++y)
    for (int x = 100; x < 220; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 320 + x) * 4];
      p[0] = 250, p[1] = 250, p[2] = 250;
    }
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = static_cast<uint8_t>(image.pixels[i] * r);
    image.pixels[i + 1] = static_cast<uint8_t>(image.pixels[i + 1] * g);
    image.pixels[i + 2] = static_cast<uint8_t>(image.pixels[i + 2] * b);
  }
  return image;
}

TEST(CameraLightEstimate, ReadsTheRoomsBrightnessAndColourFromThePaper) {
  struct Case {
    const char* name;
    float r, g, b;
    float brightness;
    bool warmer, cooler;
  };
  const Case cases[] = {
      {"plain", 1, 1, 1, 1, false, false},
      {"warm lamp", 1.0f, 0.8f, 0.55f, 1, true, false},
      {"overcast window", 0.8f, 0.92f, 1.0f, 1, false, true},
      {"dim room", 0.45f, 0.45f, 0.45f, 0.45f * 250 / 255 / 0.8f, false, false},
      {"dark", 0.05f, 0.05f, 0.05f, 0.3f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const snowy::Image image = desk_with_paper(c.r, c.g, c.b);
    float brightness = 0;
    snowy::Color tint;
    CameraLightEstimate::read_image(image.pixels.data(), image.width, image.height, brightness,
                                    tint);
    EXPECT_NEAR(brightness, c.brightness, 0.02);
    if (c.warmer) {
      EXPECT_GT(tint.r, 1.05f);
      EXPECT_LT(tint.b, 0.8f);
    } else if (c.cooler) {
      EXPECT_LT(tint.r, 0.95f);
      EXPECT_GT(tint.b, 1.0f);
    } else {
      EXPECT_NEAR(tint.r, 1, 0.02);
      EXPECT_NEAR(tint.b, 1, 0.02);
    }
  }
  // No picture at all: the light as it was.
  float brightness = 0;
  snowy::Color tint;
  CameraLightEstimate::read_image(nullptr, 0, 0, brightness, tint);
  EXPECT_EQ(brightness, 1);
}

}  // namespace
