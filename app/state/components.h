#pragma once
// The component classes of shared app state, registered by name
// (platform/core/component_registry.h). A new component class of this folder gets its line in
// components.cpp and its rows in docs/scenes.md.

namespace snowy {
class ComponentRegistry;
}

void register_state_components(snowy::ComponentRegistry& classes);
