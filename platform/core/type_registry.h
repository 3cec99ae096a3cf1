#pragma once
// TypeRegistry: component types known by a full name at run time, with properties read by name.
//
// Code that must not depend on a component's header at build time (the region capture reading
// the AR camera background, for one) looks the type up by its full name, finds components of it
// on an object or in a World, and reads a property by name as a std::any:
//
//   if (const ComponentType* type = TypeRegistry::global().find("snowy::ar::CameraBackground"))
//     if (Component* c = type->find_first(world))
//       auto material = property_as<std::shared_ptr<Material>>(*c, "material");
//
// A type registers itself (usually from a register function of its library, idempotently):
//
//   TypeRegistry::global().add<CameraBackground>("snowy::ar::CameraBackground")
//       .with_property<CameraBackground>("material", [](const CameraBackground& b) {
//         return b.material();
//       });
//
// A registered component should return the same full name from Component::type_name(), so that
// property reads of a component find its type. Requires: the main thread (registration may happen
// from any thread; it is guarded).

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace snowy {

class GameObject;
class World;

class ComponentType {
 public:
  using Cast = std::function<bool(const Component&)>;
  using Getter = std::function<std::any(const Component&)>;

  ComponentType(std::string full_name, Cast is_instance)
      : full_name_(std::move(full_name)), is_instance_(std::move(is_instance)) {}

  const std::string& full_name() const { return full_name_; }
  // True when the component is of this type (or derived from it) and not destroyed.
  bool is_instance(const Component& component) const { return is_instance_(component); }

  // The first component of this type on the object; nullptr when it has none.
  Component* get(const GameObject& object) const;
  // The first component of this type on an active object of the World, in creation order
  // (enabled or not); nullptr when none.
  Component* find_first(const World& world) const;
  std::vector<Component*> find_all(const World& world) const;

  // --- Properties ------------------------------------------------------------------------------
  // Adds (or replaces) a property read by `getter` from a component of type T.
  template <class T, class F>
  ComponentType& with_property(std::string name, F getter) {
    properties_[std::move(name)] = [getter = std::move(getter)](const Component& c) -> std::any {
      return std::any(getter(static_cast<const T&>(c)));
    };
    return *this;
  }
  bool has_property(std::string_view name) const;
  // The property's value; an empty std::any when the type has no such property or the
  // component is not of this type.
  std::any property(const Component& component, std::string_view name) const;

 private:
  std::string full_name_;
  Cast is_instance_;
  std::map<std::string, Getter, std::less<>> properties_;
};

class TypeRegistry {
 public:
  // The process-wide registry.
  static TypeRegistry& global();

  // Registers T under the full name, or returns the entry already registered under it.
  template <class T>
  ComponentType& add(std::string full_name) {
    return add_type(std::move(full_name),
                    [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
  }
  // The type registered under that exact name; nullptr when none is.
  const ComponentType* find(std::string_view full_name) const;

 private:
  ComponentType& add_type(std::string full_name, ComponentType::Cast is_instance);

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
};

// The first component whose type is registered under the full name, on an active object of the
// World; nullptr when the type is unknown or no object carries it.
Component* find_component_by_type_name(const World& world, std::string_view full_name);

// A property of a component read through the type registered under its type_name(); an empty
// std::any when its type is not registered or has no such property.
std::any read_property(const Component& component, std::string_view name);

// The property as a V, or V{} when it is missing or holds another type ("none if it is not a
// material": property_as<std::shared_ptr<Material>>(c, "material")).
template <class V>
V property_as(const Component& component, std::string_view name) {
  std::any value = read_property(component, name);
  if (const V* v = std::any_cast<V>(&value)) return *v;
  return V{};
}

}  // namespace snowy
