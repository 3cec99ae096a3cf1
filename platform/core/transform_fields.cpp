/*
 * Presents an object's transform as named text fields, so that it can be read and set like a
 * component. Getters format the current value; the setters written here return an error message,
 * or an empty string on success, and change nothing when the text is refused. fields_of_class
 * chooses between these fields and those of a component found on the object.
 */
#include "platform/core/transform_fields.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {
namespace {

std::string not_vector(const std::string& text) { return "\"" + text + "\" is not three numbers"; }

// Sets a Vec3 through `apply` from text.
template <class F>
Field::Setter vector_setter(F apply) {
  return [apply](const std::string& text) {
    auto v = parse_field_vec3(text);
    if (!v) return not_vector(text);
    apply(*v);
    return std::string();
  };
}

std::string set_parent_from_text(GameObject& object, const std::string& text) {
  GameObject* parent = nullptr;
  if (text != "none") {
    parent = find_object(object.world(), text);
    if (!parent) return "no object \"" + text + "\"";
    // Climbs from the new parent to the root: with A above B, parenting A to B meets A on the way
    // and is refused, as it would close a loop.
    for (GameObject* p = parent; p; p = p->parent())
      if (p == &object)
        return "\"" + object.name() + "\" cannot become a child of itself or of its own child";
  }
  object.set_parent(parent, true);
  return "";
}

}  // namespace

Fields transform_fields(GameObject& object) {
  Fields fields(&object.world());
  // The lambdas below keep this raw pointer, so the Fields must not be used after the object is
  // gone.
  GameObject* o = &object;
  fields.add(
      "position", [o] { return format_field_value(o->position()); },
      vector_setter([o](const Vec3& v) { o->set_position(v); }));
  fields.add("localPosition", object.local_position);
  fields.add(
      "rotation", [o] { return format_field_value(o->rotation().to_euler()); },
      vector_setter([o](const Vec3& v) { o->set_rotation(Quat::euler(v)); }), FieldKind::degrees);
  fields.add(
      "localRotation", [o] { return format_field_value(o->local_euler_angles()); },
      vector_setter([o](const Vec3& v) { o->set_local_euler_angles(v); }), FieldKind::degrees);
  fields.add("localScale", object.local_scale);
  fields.add(
      "parent", [o] { return format_field_value(o->parent()); },
      [o](const std::string& text) { return set_parent_from_text(*o, text); });
  return fields;
}

std::optional<Fields> fields_of_class(GameObject& object, std::string_view class_name) {
  if (class_name == "Transform") return transform_fields(object);
  if (Component* c = find_component(object, class_name)) return fields_of(*c);
  return std::nullopt;
}

}  // namespace snowy
