#pragma once
// Where and why a screen package's JSON text is wrong, in words a package author can act on:
// line and column, and the JSON library's message kept short and printable.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace snowy {

// Line and column (1-based, columns in bytes) of a byte offset.
std::pair<size_t, size_t> line_column(std::string_view text, size_t offset);

// Whether arrays and objects outside strings nest at most `max_depth` deep; if not, `offset` is
// where the nesting first goes deeper. Checked before parsing, so that the parser never recurses
// without bound.
bool nesting_within_limit(std::string_view text, int max_depth, size_t& offset);

// Where and why the JSON text does not parse: "line L, column C: problem".
std::string json_error_where(std::string_view text, const nlohmann::json::exception& e);

}  // namespace snowy
