#pragma once
// Text placed inside XML or HTML, in element content or a double-quoted attribute.

#include <string>
#include <string_view>

namespace snowy {

// `text` with &, <, > and " written as their entities; every other byte as it is.
std::string escape_markup(std::string_view text);

}  // namespace snowy
