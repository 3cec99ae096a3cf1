#pragma once
// The component classes of the exhibition (selection and rides), registered by name
// (platform/core/component_registry.h). A new component class of this folder gets its line in
// components.cpp and its rows in docs/scenes.md.

namespace snowy {
class ComponentRegistry;
}

void register_exhibition_components(snowy::ComponentRegistry& classes);
