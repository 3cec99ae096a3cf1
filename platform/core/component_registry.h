#pragma once
// ComponentRegistry: the component classes a World knows by name, the names scene data and
// scripts write ("HomeUI", "Camera", "图片动态获取更新").
//
// A class declares its name once, beside its fields:
//
//   class HomeUI : public snowy::Component {
//    public:
//     static constexpr std::string_view kClassName = "HomeUI";
//     void declare_fields(snowy::Fields& fields) override;  // its fields, by name
//   };
//
// Each family of classes lists them in one registration file, the components.cpp of its folder,
// which whoever assembles a World calls with the World's registry:
//
//   void register_home_components(snowy::ComponentRegistry& classes) { classes.add<HomeUI>(); }
//
// A component answers to the name of its exact class (a class derived from a registered one
// answers to its own name only if it is registered too). A component of a class that is not
// registered has no name: scripts cannot address it, code still reaches it by type.

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace snowy {

struct ComponentClass {
  std::string_view name;  // the class's kClassName
  std::type_index type;
  // Adds a new component of the class to the object; nullptr for a class whose constructor
  // takes arguments (scene builders make those themselves).
  Component& (*add_to)(GameObject& object) = nullptr;
};

// The name a class declares (its kClassName).
template <class T>
concept NamedComponent = std::is_base_of_v<Component, T> && requires {
  { T::kClassName } -> std::convertible_to<std::string_view>;
};

class ComponentRegistry {
 public:
  // Registers T under its kClassName. Registering the same class again changes nothing; a second
  // class under a name already taken is a broken program (std::logic_error).
  template <NamedComponent T>
  void add() {
    Component& (*add_to)(GameObject&) = nullptr;
    if constexpr (std::is_default_constructible_v<T>)
      add_to = [](GameObject& object) -> Component& { return object.add<T>(); };
    add_class(ComponentClass{T::kClassName, std::type_index(typeid(T)), add_to});
  }

  // The class registered under that name; nullptr when none is.
  const ComponentClass* find(std::string_view name) const;
  // The registered class of the component's exact type; nullptr when it is not registered.
  const ComponentClass* class_of(const Component& component) const;
  // Every registered class, in the order of registration.
  const std::vector<ComponentClass>& classes() const { return classes_; }

 private:
  void add_class(const ComponentClass& component_class);

  std::vector<ComponentClass> classes_;
  std::unordered_map<std::type_index, std::size_t> by_type_;
};

}  // namespace snowy
