#pragma once
// The component classes of the AR framework, registered by name
// (platform/core/component_registry.h).

namespace snowy {
class ComponentRegistry;
}

namespace snowy::ar {

void register_ar_components(snowy::ComponentRegistry& classes);

}  // namespace snowy::ar
