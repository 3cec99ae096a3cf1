#pragma once
// The component classes of scan and submit, registered by name
// (platform/core/component_registry.h). A new component class of this folder gets its line in
// components.cpp and its rows in docs/scenes.md.

namespace snowy {
class ComponentRegistry;
}

void register_scan_submit_components(snowy::ComponentRegistry& classes);
