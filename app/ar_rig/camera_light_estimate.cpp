/*
 * Dims and tints the scene's lighting to suit the room the AR camera sees. start() records the
 * scene's own light colours. For each new camera frame update() has read_camera sample a coarse
 * grid of the background's textures, estimate() derives a brightness and a tint from the brightest
 * samples, and both are eased into Brightness and Tint. Each update multiplies the recorded
 * colours, not the current ones, by the result, so the effect does not build up.
 */
#include "app/ar_rig/camera_light_estimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ar/camera_background.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/render_system.h"
#include "platform/render/texture.h"

namespace {

// 576 samples per frame, whatever the image's size.
constexpr int kSamplesAcross = 32, kSamplesDown = 18;
constexpr float kBrightestShare = 0.1f;  // the part of the image that shows the room's light
constexpr float kPlainPaper = 0.8f;      // paper's luminance in plain light, bright enough
constexpr float kDarkestRoom = 0.3f;
constexpr float kMostTint = 0.35f;  // how far a channel's light may stray from the others

struct Sample {
  float r, g, b;
  // The Rec. 709 weights, which add up to 1, so white has a luminance of 1.
  float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

void estimate(std::vector<Sample>& samples, float& brightness, snowy::Color& tint) {
  // Neutral values first, so an empty sample list leaves the lighting as the scene has it.
  brightness = 1;
  tint = snowy::Color::white();
  if (samples.empty()) return;
  const size_t keep = std::max<size_t>(1, static_cast<size_t>(kBrightestShare * samples.size()));
  // Moves the brightest samples to the front in no particular order, which is enough for a mean
  // and cheaper than a full sort. Of 576 samples, 57 are kept.
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(keep - 1),
                   samples.end(),
                   [](const Sample& a, const Sample& b) { return a.luminance() > b.luminance(); });
  Sample mean{0, 0, 0};
  for (size_t i = 0; i < keep; ++i)
    mean.r += samples[i].r, mean.g += samples[i].g, mean.b += samples[i].b;
  mean.r /= keep, mean.g /= keep, mean.b /= keep;
  const float l = mean.luminance();
  // Near black the ratio c / l below would magnify noise or divide by zero, so the tint stays
  // white and only the brightness drops.
  if (l <= 0.01f) {
    brightness = kDarkestRoom;
    return;
  }
  // A mean luminance of 0.6 gives 0.75; 0.8 and above give 1, 0.24 and below give 0.3.
  brightness = std::clamp(l / kPlainPaper, kDarkestRoom, 1.0f);
  auto channel = [&](float c) { return std::clamp(c / l, 1 - kMostTint, 1 + kMostTint); };
  tint = {channel(mean.r), channel(mean.g), channel(mean.b), 1};
  // Clamping can move the tint's luminance away from 1. Dividing by it restores that, so the tint
  // carries colour only and brightness alone carries the level.
  const float tl = 0.2126f * tint.r + 0.7152f * tint.g + 0.0722f * tint.b;
  tint = {tint.r / tl, tint.g / tl, tint.b / tl, 1};
}

}  // namespace

// Expects rows without padding, four bytes per pixel. A null pointer or an empty size yields the
// neutral estimate.
void CameraLightEstimate::read_image(const uint8_t* rgba, int width, int height, float& brightness,
                                     snowy::Color& tint) {
  std::vector<Sample> samples;
  if (rgba && width > 0 && height > 0) {
    samples.reserve(kSamplesAcross * kSamplesDown);
    for (int j = 0; j < kSamplesDown; ++j)
      for (int i = 0; i < kSamplesAcross; ++i) {
        // The centre of each grid cell, which stays inside the image: at a width of 640 the
        // columns run from 10 to 630.
        const int x = (2 * i + 1) * width / (2 * kSamplesAcross);
        const int y = (2 * j + 1) * height / (2 * kSamplesDown);
        const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
        samples.push_back({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
      }
  }
  estimate(samples, brightness, tint);
}

// Returns false, with both outputs untouched, when no texture with pixels can be read.
bool CameraLightEstimate::read_camera(float& brightness, snowy::Color& tint) const {
  const auto* background = object().get<snowy::ar::CameraBackground>();
  if (!background || !background->material()) return false;
  const snowy::Material& m = *background->material();
  // Read through const textures: the writable data() would copy a shared camera frame.
  if (std::shared_ptr<const snowy::Texture> rgba = m.texture(snowy::ar::kTextureRgba);
      rgba && rgba->has_pixels()) {
    read_image(rgba->data().data(), rgba->width(), rgba->height(), brightness, tint);
    return true;
  }
  std::shared_ptr<const snowy::Texture> y_plane = m.texture(snowy::ar::kTextureY);
  std::shared_ptr<const snowy::Texture> chroma = m.texture(snowy::ar::kTextureCbCr);
  if (!y_plane || !chroma || !y_plane->has_pixels() || !chroma->has_pixels()) return false;
  // BT.601 full range, on the sampling grid only.
  std::vector<Sample> samples;
  const int w = y_plane->width(), h = y_plane->height(), cw = chroma->width();
  for (int j = 0; j < kSamplesDown; ++j)
    for (int i = 0; i < kSamplesAcross; ++i) {
      const int x = (2 * i + 1) * w / (2 * kSamplesAcross),
                y = (2 * j + 1) * h / (2 * kSamplesDown);
      const float luma = y_plane->data()[static_cast<size_t>(y) * w + x];
      // Chroma has half the resolution in each direction and two bytes per sample, hence the
      // halved coordinates and the factor 2.
      const uint8_t* c = &chroma->data()[(static_cast<size_t>(y / 2) * cw + x / 2) * 2];
      const float cb = c[0] - 128.0f, cr = c[1] - 128.0f;
      // The conversion can leave the 0 to 255 range for strong colours, so each channel is
      // clamped.
      auto unit = [](float v) { return std::clamp(v / 255.0f, 0.0f, 1.0f); };
      samples.push_back({unit(luma + 1.402f * cr), unit(luma - 0.344136f * cb - 0.714136f * cr),
                         unit(luma + 1.772f * cb)});
    }
  estimate(samples, brightness, tint);
  return true;
}

void CameraLightEstimate::start() {
  // update() overwrites these two lighting values, so a change made to them elsewhere after this
  // point does not last.
  const snowy::RenderSystem& render = snowy::RenderSystem::of(world());
  base_color_ = render.lighting.color;
  base_ambient_ = render.lighting.ambient;
  started_ = true;
}

void CameraLightEstimate::update() {
  snowy::RenderSystem* render = snowy::RenderSystem::find(world());
  if (!render || !started_) return;
  const auto* background = object().get<snowy::ar::CameraBackground>();
  // A frame is sampled once, however many updates it stays on screen. It is marked as seen before
  // the read, so a failed read waits for the next frame.
  if (FollowRoomLight && background && background->frame_version() != seen_version_) {
    seen_version_ = background->frame_version();
    float brightness;
    snowy::Color tint;
    if (read_camera(brightness, tint)) {
      const float dt = static_cast<float>(world().delta_time());
      // Eases at a pace independent of the frame rate: with dt 0.1 and SmoothingSeconds 0.5, k = 1
      // - e^-0.2, about 0.18. Zero or less takes the new estimate at once.
      const float k = SmoothingSeconds > 0 ? 1 - std::exp(-dt / SmoothingSeconds) : 1.0f;
      Brightness += (brightness - Brightness) * k;
      Tint = {Tint.r + (tint.r - Tint.r) * k, Tint.g + (tint.g - Tint.g) * k,
              Tint.b + (tint.b - Tint.b) * k, 1};
    }
  }
  // With FollowRoomLight off, white restores the recorded colours, while Brightness and Tint keep
  // their last values as the starting point for when it is turned on again.
  const snowy::Color light =
      FollowRoomLight
          ? snowy::Color{Tint.r * Brightness, Tint.g * Brightness, Tint.b * Brightness, 1}
          : snowy::Color::white();
  render->lighting.color = base_color_ * light;
  render->lighting.ambient = base_ambient_ * light;
}

void CameraLightEstimate::declare_fields(snowy::Fields& fields) {
  fields.add("FollowRoomLight", FollowRoomLight);
  fields.add("SmoothingSeconds", SmoothingSeconds);
  fields.add("Brightness", Brightness);
}
