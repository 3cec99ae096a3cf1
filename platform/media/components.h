#pragma once
// The component classes of the media library, registered by name
// (platform/core/component_registry.h).

namespace snowy {
class ComponentRegistry;
}

namespace snowy {

void register_media_components(snowy::ComponentRegistry& classes);

}  // namespace snowy
