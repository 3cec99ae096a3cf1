#pragma once
// The fields of an object's transform, as the component class "Transform" that every object has:
// position, localPosition (metres), rotation, localRotation (Euler angles in degrees, as
// Quat::to_euler reports them), localScale, and parent (an object's name, `@CLASS` or `none`;
// setting it re-parents the object and keeps its world pose).

#include <optional>
#include <string_view>

#include "platform/core/fields.h"

namespace snowy {

Fields transform_fields(GameObject& object);

// The fields of the component of that class on the object ("Transform": its transform); nothing
// when the object carries no such component.
std::optional<Fields> fields_of_class(GameObject& object, std::string_view class_name);

}  // namespace snowy
