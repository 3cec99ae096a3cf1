#pragma once
// The names of the keys of a hardware keyboard, exactly as Input takes and reports them
// ("Delete", "LeftAlt", "A", "Alpha1", "F5", "UpArrow", ...). Names compare as exact text: a key
// fed under any other name would never match what a component asks for.

#include <string>
#include <string_view>

namespace snowy {

// True when `name` is one of the keyboard's key names.
bool is_key_name(std::string_view name);

// The key name that differs from `name` only in letter case, or "" when there is none.
std::string key_name_ignoring_case(std::string_view name);

}  // namespace snowy
