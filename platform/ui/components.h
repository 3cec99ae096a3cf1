#pragma once
// The component classes of the UI toolkit, registered by name (platform/core/component_registry.h).

namespace snowy {
class ComponentRegistry;
}

namespace snowy {

void register_ui_components(snowy::ComponentRegistry& classes);

}  // namespace snowy
