/*
 * Classes sit in a vector in registration order, and a map takes each exact type to its position
 * there. Lookup by name scans the vector; lookup from a live component goes through the map by its
 * dynamic type.
 */
#include "platform/core/component_registry.h"

namespace snowy {

void ComponentRegistry::add_class(const ComponentClass& component_class) {
  if (auto it = by_type_.find(component_class.type); it != by_type_.end()) {
    if (classes_[it->second].name == component_class.name) return;
    throw std::logic_error("the component class " + std::string(classes_[it->second].name) +
                           " is registered again as " + std::string(component_class.name));
  }
  if (find(component_class.name))
    throw std::logic_error("two component classes are named " + std::string(component_class.name));
  // The size before the push is the index the new entry will get. Indices survive reallocation,
  // whereas pointers handed out earlier may not.
  by_type_.emplace(component_class.type, classes_.size());
  classes_.push_back(component_class);
}

const ComponentClass* ComponentRegistry::find(std::string_view name) const {
  for (const ComponentClass& c : classes_)
    if (c.name == name) return &c;
  return nullptr;
}

const ComponentClass* ComponentRegistry::class_of(const Component& component) const {
  auto it = by_type_.find(std::type_index(typeid(component)));
  return it == by_type_.end() ? nullptr : &classes_[it->second];
}

}  // namespace snowy
