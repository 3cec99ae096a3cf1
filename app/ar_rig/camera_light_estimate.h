#pragma once
// CameraLightEstimate: lights the 3D scene as the room is lit, so that the train on the sheet is
// neither brighter nor bluer than the paper it stands on. On the AR camera's object: each new
// camera image, the brightest part of it (the sheet's paper, as a rule) gives the room's
// brightness and the colour of its light; both are smoothed over time and scale the render
// system's light and ambient light from their values at start. In plain white light, bright
// enough, the scene's light stays as it was.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/render/color.h"

class CameraLightEstimate : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "CameraLightEstimate";
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values ----------------------------------------------------------------------------
  bool FollowRoomLight = true;
  float SmoothingSeconds = 0.5f;  // time constant of the smoothing

  // --- State -----------------------------------------------------------------------------------
  float Brightness = 1;                       // the room's light, of plain light (at most 1)
  snowy::Color Tint = snowy::Color::white();  // the colour of the room's light, luminance 1

  void start() override;
  void update() override;

  // What one camera image says (rows top to bottom, 8-bit RGBA), before smoothing: the
  // brightness (0.3..1) and the tint of its brightest part. Exposed for tests.
  static void read_image(const uint8_t* rgba, int width, int height, float& brightness,
                         snowy::Color& tint);

 private:
  bool read_camera(float& brightness, snowy::Color& tint) const;

  snowy::Color base_color_, base_ambient_;
  uint64_t seen_version_ = 0;
  bool started_ = false;
};
