/*
 * Tints the material of the object's mesh renderer from three exposed actions. Each passes its
 * bytes to tint, which sets the main colour at full alpha and so replaces the former tint; without
 * a renderer or a material nothing happens.
 */
#include "app/ar_rig/rc_change_color.h"

#include "platform/core/game_object.h"
#include "platform/render/renderer.h"

RC_Change_Color::RC_Change_Color() {
  expose("ColorRed", [this] { ColorRed(); });
  expose("ColorGreen", [this] { ColorGreen(); });
  expose("ColorBlue", [this] { ColorBlue(); });
}

void RC_Change_Color::ColorRed() { tint(255, 150, 150); }
void RC_Change_Color::ColorGreen() { tint(150, 255, 150); }
void RC_Change_Color::ColorBlue() { tint(150, 150, 255); }

void RC_Change_Color::tint(uint8_t r, uint8_t g, uint8_t b) {
  if (auto* renderer = object().get<snowy::MeshRenderer>())
    if (auto material = renderer->material())
      material->set_main_color(snowy::Color::from_bytes(r, g, b, 255));
}
