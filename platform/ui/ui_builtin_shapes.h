#pragma once
// The vector drawings built into the UI toolkit, for the pictures of screen packages.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/ui_package.h"

namespace snowy {

// Built-in vector drawings, used by a package's pictures as {"shape": NAME, "color": ...}:
// star, circle, heart, snowflake, arrow_left, arrow_right, cross, check, camera, home, train,
// gift, corners (four aim-frame corners), in a 100 x 100 space. `second` colours the details
// (lens, windows, wheels). Nothing for an unknown name.
std::optional<std::vector<VectorShape>> builtin_shape(std::string_view name, Rgba color,
                                                      Rgba second);

}  // namespace snowy
