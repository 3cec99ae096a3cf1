#pragma once
// Fields: the named values of a component, read and written as text.
//
// A component declares its fields once, in declare_fields(), by the names its scene data uses:
//
//   void LapCounter::declare_fields(Fields& fields) {
//     fields.add("圈数", laps_);                        // a member, read and written directly
//     fields.add("target", target_);                     // Ref<GameObject>: an object's name
//     fields.add("speed", [this] { return format_field_value(speed_); },
//                [this](const std::string& text) { return set_speed_text(text); });  // computed
//   }
//
// Scene data, the simulator's `set` / `expect field` and an inspector all go through the table.
// Values as text: flags `true` / `false`; numbers as the shortest decimal that reads back the
// same ("1", "0.1"); vectors as their components separated by one blank ("0 1.5 0"); object
// references as the object's name or `none`.
//
// A Fields table holds references into its component: use it while the component lives, then
// drop it (build a new one with fields_of() when needed again).

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace snowy {

class GameObject;
class World;

// How a field's value compares in a check.
enum class FieldKind {
  plain,    // numbers within a tolerance, everything else as exact text
  degrees,  // angles in degrees, compared modulo 360
};

struct Field {
  using Getter = std::function<std::string()>;
  // Returns "" on success, else why the text was not taken (the field keeps its value).
  using Setter = std::function<std::string(const std::string&)>;

  std::string name;
  Getter get;
  Setter set;  // empty: read-only
  FieldKind kind = FieldKind::plain;
};

// --- Values as text ------------------------------------------------------------------------------
std::string format_field_value(bool value);
std::string format_field_value(long long value);
std::string format_field_value(unsigned long long value);
std::string format_field_value(float value);
std::string format_field_value(double value);
std::string format_field_value(const Vec2& value);
std::string format_field_value(const Vec3& value);
std::string format_field_value(const GameObject* object);  // its name, or "none"

// The parsers take the whole text or nothing (no blanks around, no trailing characters).
std::optional<bool> parse_field_flag(std::string_view text);
std::optional<long long> parse_field_int(std::string_view text);
std::optional<unsigned long long> parse_field_unsigned(std::string_view text);
std::optional<double> parse_field_number(std::string_view text);  // finite decimals only
std::optional<Vec2> parse_field_vec2(std::string_view text);
std::optional<Vec3> parse_field_vec3(std::string_view text);

// Whether a field's value matches the text a check expects. Both are split at blanks into
// components and compared component by component: `*` matches anything; two numbers match within
// 0.001 (degrees: modulo 360); anything else must be the same text.
bool field_value_matches(std::string_view actual, std::string_view expected,
                         FieldKind kind = FieldKind::plain);

// --- Objects and classes by name -----------------------------------------------------------------
// The class name a component answers to: the name its class is registered under in the World's
// ComponentRegistry ("HomeUI", "Camera", "图片动态获取更新"); "" for a class not registered.
// Requires: the component is on an object.
std::string component_class_name(const Component& component);
// True when the component answers to `name` (never to "").
bool component_is(const Component& component, std::string_view name);
// The first component of the object answering to `class_name`; nullptr when none.
Component* find_component(const GameObject& object, std::string_view class_name);
// An object written as a script or scene data writes it: a name, or `@CLASS` (the first object
// carrying a component of that class). Active objects come first, in creation order, then
// inactive ones; objects about to be destroyed never. nullptr when none fits.
GameObject* find_object(const World& world, std::string_view name_or_class);

class Fields {
 public:
  // Object references are set by name (or `@CLASS`) through `world`; with none, only `none`.
  explicit Fields(World* world = nullptr) : world_(world) {}

  // Binds a member by name. Supported: bool, integers, float, double, std::string, Vec2, Vec3,
  // GameObject*, Ref<GameObject> and Ref<C> of a component class C (written as its object's
  // name), std::vector of such Refs (the names separated by ", "); and, read-only, other
  // pointers and shared_ptrs to engine things (their name(), or "none"). A second field of the
  // same name replaces the first.
  template <class T>
  void add(std::string name, T& member);
  // A computed field; `set` returns "" on success or an error text. No `set`: read-only.
  void add(std::string name, Field::Getter get, Field::Setter set = {},
           FieldKind kind = FieldKind::plain);
  // Computed fields whose setter takes a number or a flag: text that is not one is refused with
  // the same message a member field gives, and `apply` runs only on a value that parsed.
  void add_number(std::string name, Field::Getter get, std::function<void(double)> apply);
  void add_flag(std::string name, Field::Getter get, std::function<void(bool)> apply);

  const Field* find(std::string_view name) const;
  const std::vector<Field>& all() const { return fields_; }
  // The names of every field, blank-separated, for messages.
  std::string names() const;

  // The value of the field; nothing when there is no such field.
  std::optional<std::string> get(std::string_view name) const;
  // Writes the field from text: "" on success, else why not (no such field, read-only, or the
  // text does not fit its type).
  std::string set(std::string_view name, const std::string& text) const;

  World* world() const { return world_; }

 private:
  template <class T>
  struct IsRef : std::false_type {};
  template <class T>
  struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
  };
  template <class T>
  struct IsRefList : std::false_type {};
  template <class T>
  struct IsRefList<std::vector<Ref<T>>> : std::true_type {
    using Target = T;
  };
  template <class T>
  struct IsShared : std::false_type {};
  template <class T>
  struct IsShared<std::shared_ptr<T>> : std::true_type {};

  // The name of an engine thing held by pointer (a material, a texture, a UI child), or "none".
  template <class P>
  static std::string name_of(const P& thing) {
    if (!thing) return "none";
    if constexpr (requires { std::string(thing->name()); })
      return std::string(thing->name());
    else
      return "set";
  }
  // "" when every name of a ", "-separated list is an object, with the objects in `out`.
  static std::string resolve_objects(World* world, const std::string& text,
                                     std::vector<GameObject*>& out);
  static std::string names_of(const std::vector<const GameObject*>& objects);

  // The object named by `text` ("none": nullptr); false (and why) when none fits.
  static bool resolve_object(World* world, const std::string& text, GameObject*& object,
                             std::string& why);
  static std::string component_of(GameObject* object, Component*& out,
                                  bool (*is)(const Component&));

  World* world_;
  std::vector<Field> fields_;
};

// Every field of a component: `enabled` (any component), then those it declares.
// Requires: the component is on an object.
Fields fields_of(Component& component);

// --- Template definitions ------------------------------------------------------------------------

template <class T>
void Fields::add(std::string name, T& member) {
  using V = std::remove_cv_t<T>;
  T* m = &member;
  auto invalid = [](const char* type, const std::string& text) {
    return "\"" + text + "\" is not " + type;
  };
  if constexpr (std::is_same_v<V, bool>) {
    add(
        std::move(name), [m] { return format_field_value(*m); },
        [m, invalid](const std::string& text) {
          auto v = parse_field_flag(text);
          if (!v) return invalid("true or false", text);
          *m = *v;
          return std::string();
        });
  } else if constexpr (std::is_enum_v<V>) {
    static_assert(!std::is_enum_v<V>, "declare an enum as a computed field with its names");
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    add(
        std::move(name), [m] { return format_field_value(static_cast<long long>(*m)); },
        [m, invalid](const std::string& text) {
          auto v = parse_field_int(text);
          if (!v || *v < static_cast<long long>(std::numeric_limits<V>::min()) ||
              *v > static_cast<long long>(std::numeric_limits<V>::max()))
            return invalid("a whole number in range", text);
          *m = static_cast<V>(*v);
          return std::string();
        });
  } else if constexpr (std::is_integral_v<V>) {
    add(
        std::move(name), [m] { return format_field_value(static_cast<unsigned long long>(*m)); },
        [m, invalid](const std::string& text) {
          auto v = parse_field_unsigned(text);
          if (!v || *v > static_cast<unsigned long long>(std::numeric_limits<V>::max()))
            return invalid("a whole number from 0 in range", text);
          *m = static_cast<V>(*v);
          return std::string();
        });
  } else if constexpr (std::is_floating_point_v<V>) {
    add(
        std::move(name), [m] { return format_field_value(*m); },
        [m, invalid](const std::string& text) {
          auto v = parse_field_number(text);
          if (!v) return invalid("a number", text);
          *m = static_cast<V>(*v);
          return std::string();
        });
  } else if constexpr (std::is_same_v<V, std::string>) {
    add(
        std::move(name), [m] { return *m; },
        [m](const std::string& text) {
          *m = text;
          return std::string();
        });
  } else if constexpr (std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3>) {
    add(
        std::move(name), [m] { return format_field_value(*m); },
        [m, invalid](const std::string& text) {
          std::optional<V> v;
          if constexpr (std::is_same_v<V, Vec2>)
            v = parse_field_vec2(text);
          else
            v = parse_field_vec3(text);
          if (!v) return invalid(std::is_same_v<V, Vec2> ? "two numbers" : "three numbers", text);
          *m = *v;
          return std::string();
        });
  } else if constexpr (std::is_same_v<V, GameObject*>) {
    add(
        std::move(name), [m] { return format_field_value(*m); },
        [w = world_, m](const std::string& text) {
          GameObject* object = nullptr;
          std::string why;
          if (!resolve_object(w, text, object, why)) return why;
          *m = object;
          return std::string();
        });
  } else if constexpr (IsRef<V>::value) {
    using Target = typename IsRef<V>::Target;
    if constexpr (std::is_same_v<Target, GameObject>) {
      add(
          std::move(name), [m] { return format_field_value(m->get()); },
          [w = world_, m](const std::string& text) {
            GameObject* object = nullptr;
            std::string why;
            if (!resolve_object(w, text, object, why)) return why;
            *m = object;
            return std::string();
          });
    } else {
      static_assert(std::is_base_of_v<Component, Target>,
                    "Ref<T> fields hold objects or components");
      add(
          std::move(name),
          [m] {
            Target* c = m->get();
            return format_field_value(c ? &static_cast<Component*>(c)->object() : nullptr);
          },
          [w = world_, m](const std::string& text) {
            GameObject* object = nullptr;
            std::string why;
            if (!resolve_object(w, text, object, why)) return why;
            Component* found = nullptr;
            why = component_of(object, found, [](const Component& c) {
              return dynamic_cast<const Target*>(&c) != nullptr;
            });
            if (!why.empty()) return why;
            *m = static_cast<Target*>(found);
            return std::string();
          });
    }
  } else if constexpr (IsRefList<V>::value) {
    using Target = typename IsRefList<V>::Target;
    add(
        std::move(name),
        [m] {
          std::vector<const GameObject*> objects;
          for (const auto& ref : *m) {
            Target* t = ref.get();
            if constexpr (std::is_same_v<Target, GameObject>)
              objects.push_back(t);
            else
              objects.push_back(t ? &static_cast<Component*>(t)->object() : nullptr);
          }
          return names_of(objects);
        },
        [w = world_, m](const std::string& text) {
          std::vector<GameObject*> objects;
          if (std::string why = resolve_objects(w, text, objects); !why.empty()) return why;
          V refs;
          for (GameObject* object : objects) {
            if constexpr (std::is_same_v<Target, GameObject>) {
              refs.emplace_back(object);
            } else {
              Component* found = nullptr;
              std::string why = component_of(object, found, [](const Component& c) {
                return dynamic_cast<const Target*>(&c) != nullptr;
              });
              if (!why.empty()) return why;
              refs.emplace_back(static_cast<Target*>(found));
            }
          }
          *m = std::move(refs);
          return std::string();
        });
  } else if constexpr (IsShared<V>::value || std::is_pointer_v<V>) {
    // Engine things that scene data cannot name (materials, textures, UI children): read-only.
    add(std::move(name), [m] { return name_of(*m); });
  } else {
    static_assert(sizeof(V) == 0, "no text form for this field type: declare a computed field");
  }
}

}  // namespace snowy
