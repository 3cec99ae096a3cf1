#pragma once
// Every component class the app's scenes hold, registered by name through the tables of their
// families (each folder's components.cpp). register_app_scenes registers both with the World.

namespace snowy {
class ComponentRegistry;
}

// The engine's classes: render, media, physics, AR framework, UI toolkit.
void register_platform_components(snowy::ComponentRegistry& classes);
// The app's classes, family by family (docs/scenes.md, "Where each class lives").
void register_app_components(snowy::ComponentRegistry& classes);
