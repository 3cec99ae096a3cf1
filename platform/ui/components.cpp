/*
 * Fills the registry the caller passes in with the click-binding and panel classes, keeping no
 * state of its own.
 */
#include "platform/ui/components.h"

#include "platform/core/component_registry.h"
#include "platform/ui/ui_click_binding.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

void register_ui_components(snowy::ComponentRegistry& classes) {
  classes.add<UiClickBinding>();
  classes.add<UiPanel>();
}

}  // namespace snowy
