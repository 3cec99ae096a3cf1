/*
 * Adds this folder's three component classes to the caller's registry, one add call for each
 * class.
 */
#include "app/state/components.h"

#include "app/state/debug_output.h"
#include "app/state/game_manager.h"
#include "app/state/my_debug.h"
#include "platform/core/component_registry.h"

void register_state_components(snowy::ComponentRegistry& classes) {
  classes.add<调试输出>();
  classes.add<游戏管理器>();
  classes.add<MyDebug>();
}
