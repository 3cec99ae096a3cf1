/*
 * Switches and tints all renderers at or below the beam's object. Enabling, disabling, waking and
 * the setters all end in apply(), which gathers the renderers anew on each call, so children added
 * since the last call are picked up then. The setters store their value even while the beam is
 * off, and the next on_enable shows it.
 */
#include "platform/media/light_beam.h"

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/render/renderer.h"

namespace snowy {
namespace {

// Walks the whole subtree depth first, so renderers under a nested beam are collected too.
void collect_renderers(GameObject& object, std::vector<Renderer*>& out) {
  for (Renderer* r : object.get_all<Renderer>()) out.push_back(r);
  for (GameObject* child : object.children()) collect_renderers(*child, out);
}

}  // namespace

void LightBeam::declare_fields(Fields& fields) {
  fields.add(
      "colourMode",
      [this] { return std::string(color_mode == ColorMode::flat ? "flat" : "gradient"); },
      [this](const std::string& text) {
        // The returned text is the complaint about a bad value; an empty string means it was
        // accepted.
        if (text != "flat" && text != "gradient") return "\"" + text + "\" is not flat or gradient";
        set_color_mode(text == "flat" ? ColorMode::flat : ColorMode::gradient);
        return std::string();
      });
  fields.add_number(
      "intensity", [this] { return format_field_value(global_intensity); },
      [this](double v) { set_global_intensity(static_cast<float>(v)); });
}

void LightBeam::set_color_mode(ColorMode mode) {
  color_mode = mode;
  if (is_active_and_enabled()) apply(true);
}

void LightBeam::set_global_intensity(float intensity) {
  global_intensity = intensity;
  if (is_active_and_enabled()) apply(true);
}

Color LightBeam::effective_color() const {
  Color c = color;
  if (color_mode == ColorMode::gradient)
    c = {(color.r + gradient_color.r) * 0.5f, (color.g + gradient_color.g) * 0.5f,
         (color.b + gradient_color.b) * 0.5f, color.a};
  // An intensity of 4 against the reference of 8 halves red, green and blue; alpha is left
  // unscaled.
  const float k = global_intensity / kReferenceIntensity;
  return {c.r * k, c.g * k, c.b * k, c.a};
}

void LightBeam::awake() { apply(is_active_and_enabled()); }

void LightBeam::on_enable() { apply(true); }

void LightBeam::on_disable() { apply(false); }

void LightBeam::apply(bool shown) {
  std::vector<Renderer*> renderers;
  collect_renderers(object(), renderers);
  for (Renderer* r : renderers) {
    r->set_enabled(shown);
    if (shown)
      if (auto m = r->material()) m->set_main_color(effective_color());
  }
}

}  // namespace snowy
