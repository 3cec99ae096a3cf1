#pragma once
// The component classes of the AR rig of scenes 2 and 3, registered by name
// (platform/core/component_registry.h). A new component class of this folder gets its line in
// components.cpp and its rows in docs/scenes.md.

namespace snowy {
class ComponentRegistry;
}

void register_ar_rig_components(snowy::ComponentRegistry& classes);
