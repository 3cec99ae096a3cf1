#pragma once
// The component classes of the render library, registered by name
// (platform/core/component_registry.h).

namespace snowy {
class ComponentRegistry;
}

namespace snowy {

void register_render_components(snowy::ComponentRegistry& classes);

}  // namespace snowy
