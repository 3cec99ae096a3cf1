#pragma once
// Checks of a scenario command's arguments when the script is read: each returns "" when the
// argument fits, else the reason as the parser reports it ("N must be a whole number from 0 to
// 1000000, not \"-1\""). `what` names the argument as the command's usage writes it.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "sim/scenario/scenario_parser.h"

namespace snowy::sim {

std::string want_int(const ScenarioArg& a, const char* what, int64_t lo, int64_t hi);
std::string want_number(const ScenarioArg& a, const char* what, double lo, double hi);
std::string want_any_number(const ScenarioArg& a, const char* what);
std::string want_one_of(const ScenarioArg& a, const char* what,
                        std::initializer_list<const char*> words);
std::string want_bool(const ScenarioArg& a, const char* what);
std::string want_name(const ScenarioArg& a, const char* what);  // not empty
std::string want_file(const ScenarioArg& a, const char* what);  // an unquoted @FILE
std::string want_method(const ScenarioArg& a);                  // GET, POST, ...
std::string want_target(const ScenarioArg& a);                  // a path with query
// A path under the output folder: relative, without "..".
std::string want_relative_path(const ScenarioArg& a, const char* what);
std::string want_orientation(const ScenarioArg& a);
// A key name of the keyboard, exactly as Input names it ("Delete", "LeftAlt", "A", ...).
std::string want_key_name(const ScenarioArg& a, const char* what);

// The first reason that is not "", or "".
std::string first_error(std::initializer_list<std::string> errors);

}  // namespace snowy::sim
