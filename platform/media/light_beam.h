#pragma once
// LightBeam: a beam of light of the light-beam effect (a headlamp's cone, a lamp's glow).
//
// The beam is on while the component is enabled. What it lights up is drawn by the renderers of
// its own object and of its children, which the beam switches with itself: an enabled beam
// shows them, a disabled one hides them. Colour mode and global intensity set how the beam looks;
// they tint the materials of those renderers (flat: `color`; gradient: a mix of `color` and
// `gradient_color`), scaled by global_intensity / kReferenceIntensity.

#include <string_view>

#include "platform/core/component.h"
#include "platform/render/color.h"

namespace snowy {

class LightBeam : public Component {
 public:
  enum class ColorMode { flat, gradient };

  // --- Scene values ----------------------------------------------------------------------------
  ColorMode color_mode = ColorMode::flat;
  float global_intensity = 1;  // brightness factor; kReferenceIntensity shows `color` as given
  Color color = {1.0f, 0.95f, 0.7f, 1};
  Color gradient_color = {1.0f, 0.6f, 0.2f, 1};  // second colour of the gradient mode

  static constexpr float kReferenceIntensity = 8;

  static constexpr std::string_view kClassName = "LightBeam";
  // enabled, colourMode (flat or gradient), intensity (the global intensity).
  void declare_fields(Fields& fields) override;

  void set_color_mode(ColorMode mode);
  void set_global_intensity(float intensity);

  // The tint the beam's renderers get now (before intensity clamping by the shader).
  Color effective_color() const;

  // When the object first becomes active: a beam switched off in the scene hides its renderers.
  void awake() override;
  // When the beam becomes active and enabled: shows its renderers with the current look.
  void on_enable() override;
  // When it stops being active and enabled: hides its renderers.
  void on_disable() override;

 private:
  void apply(bool shown);
};

}  // namespace snowy
