/*
 * Adds the home screen's one component class to the registry.
 */
#include "app/home/components.h"

#include "app/home/home_ui.h"
#include "platform/core/component_registry.h"

void register_home_components(snowy::ComponentRegistry& classes) { classes.add<HomeUI>(); }
