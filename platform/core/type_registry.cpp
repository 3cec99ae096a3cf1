/*
 * Finds components and reads their properties by type names given at run time. A lookup goes from
 * the name to a ComponentType in the registry's map, and from there to the components that pass
 * its is_instance test. Entries are never removed and live behind unique_ptr, so pointers and
 * references handed out stay valid after the lock is released and while the map grows.
 */
#include "platform/core/type_registry.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {

Component* ComponentType::get(const GameObject& object) const {
  for (Component* c : object.get_all<Component>())
    if (is_instance(*c)) return c;
  return nullptr;
}

Component* ComponentType::find_first(const World& world) const {
  for (Component* c : world.find_all<Component>())
    if (is_instance(*c)) return c;
  return nullptr;
}

std::vector<Component*> ComponentType::find_all(const World& world) const {
  std::vector<Component*> out;
  for (Component* c : world.find_all<Component>())
    if (is_instance(*c)) out.push_back(c);
  return out;
}

bool ComponentType::has_property(std::string_view name) const {
  return properties_.find(name) != properties_.end();
}

std::any ComponentType::property(const Component& component, std::string_view name) const {
  auto it = properties_.find(name);
  // The type test must come before the getter runs, because the getter made by with_property casts
  // to its type unchecked.
  if (it == properties_.end() || !is_instance(component)) return {};
  return it->second(component);
}

TypeRegistry& TypeRegistry::global() {
  // Never destroyed: components of Worlds with static lifetime may look types up at exit.
  static TypeRegistry* registry = new TypeRegistry;
  return *registry;
}

ComponentType& TypeRegistry::add_type(std::string full_name, ComponentType::Cast is_instance) {
  std::lock_guard lock(mutex_);
  auto it = types_.find(full_name);
  // A repeated registration gets the first entry back and its own type test is dropped; properties
  // added through the result land in that entry.
  if (it != types_.end()) return *it->second;
  // The name is copied here because emplace below still moves it into the key.
  auto type = std::make_unique<ComponentType>(full_name, std::move(is_instance));
  ComponentType& ref = *type;
  types_.emplace(std::move(full_name), std::move(type));
  return ref;
}

const ComponentType* TypeRegistry::find(std::string_view full_name) const {
  std::lock_guard lock(mutex_);
  auto it = types_.find(full_name);
  return it == types_.end() ? nullptr : it->second.get();
}

Component* find_component_by_type_name(const World& world, std::string_view full_name) {
  const ComponentType* type = TypeRegistry::global().find(full_name);
  return type ? type->find_first(world) : nullptr;
}

std::any read_property(const Component& component, std::string_view name) {
  const std::string_view type_name = component.type_name();
  if (type_name.empty()) return {};
  const ComponentType* type = TypeRegistry::global().find(type_name);
  return type ? type->property(component, name) : std::any{};
}

}  // namespace snowy
