/*
 * Sets up a screen's UiPanel on a new root object, returned so the caller can add its controller.
 */
#include "scenes/screen_panel.h"

#include <string>

#include "platform/core/world.h"
#include "platform/services/services.h"
#include "platform/ui/ui_panel.h"

snowy::GameObject& build_screen_panel(snowy::World& world, std::string_view package, int layer) {
  snowy::GameObject& holder = world.create(kScreenPanelName);
  holder.set_layer(layer);
  auto& panel = holder.add<snowy::UiPanel>();
  panel.assets_dir = snowy::services(world).paths.streaming_assets;
  // Copied, since the view's characters may not outlive this call.
  panel.package = std::string(package);
  return holder;
}
