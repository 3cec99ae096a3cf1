/*
 * Switches a set of lights together. The two exposed actions both go through switch_lights, which
 * sets the emission keyword on the renderers' materials and the enabled state of the beams. No on
 * or off state is kept here, so repeating an action simply asks for the same state again.
 */
#include "app/ar_rig/game_get_color_updata.h"

#include "platform/core/fields.h"
#include "platform/media/light_beam.h"
#include "platform/render/renderer.h"

namespace {
constexpr const char* kEmission = "_EMISSION";
}

GameGetColorUpdata::GameGetColorUpdata() {
  expose("打开车灯", [this] { 打开车灯(); });
  expose("关闭车灯", [this] { 关闭车灯(); });
}

void GameGetColorUpdata::打开车灯() { switch_lights(true); }

void GameGetColorUpdata::关闭车灯() { switch_lights(false); }

void GameGetColorUpdata::switch_lights(bool on) {
  // Entries that are gone are skipped: a scene that lost one still switches the rest.
  for (const auto& renderer : Renderers) {
    if (!renderer) continue;
    // A renderer without a material is passed over as well.
    if (auto material = renderer->material()) {
      if (on)
        material->enable_keyword(kEmission);
      else
        material->disable_keyword(kEmission);
    }
  }
  for (const auto& beam : volumetricLights)
    if (beam) beam->set_enabled(on);
}

void GameGetColorUpdata::declare_fields(snowy::Fields& fields) {
  fields.add("Renderers", Renderers);
  fields.add("volumetricLights", volumetricLights);
}
