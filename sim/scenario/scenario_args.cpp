/*
 * Checks the arguments of scenario commands and words the messages for wrong ones. A check returns
 * an empty string for an acceptable argument and a message otherwise, and first_error joins
 * several checks into one result. The run functions of the commands dereference parse results
 * without testing them, so whoever loosens a check here must also look at the code that relies on
 * it.
 */
#include "sim/scenario/scenario_args.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/key_names.h"

namespace snowy::sim {

// Both limits are included. Text that does not parse gets the same message as a number out of
// range.
std::string want_int(const ScenarioArg& a, const char* what, int64_t lo, int64_t hi) {
  auto v = parse_scenario_int(a.text);
  if (!v || *v < lo || *v > hi)
    return std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi) + ", not " + quote(a.text);
  return "";
}

std::string want_number(const ScenarioArg& a, const char* what, double lo, double hi) {
  auto v = parse_scenario_number(a.text);
  if (!v || *v < lo || *v > hi) {
    char range[96];
    // %g keeps six significant digits and drops trailing zeros: 86400 prints as 86400, but 1000000
    // would print as 1e+06. Two such numbers fit the buffer with room to spare.
    std::snprintf(range, sizeof range, " from %g to %g", lo, hi);
    return std::string(what) + " must be a decimal number" + range + ", not " + quote(a.text);
  }
  return "";
}

std::string want_any_number(const ScenarioArg& a, const char* what) {
  if (!parse_scenario_number(a.text))
    return std::string(what) + " must be a decimal number, not " + quote(a.text);
  return "";
}

std::string want_one_of(const ScenarioArg& a, const char* what,
                        std::initializer_list<const char*> words) {
  // The list is complete only when no word has matched, which is the one case that needs it.
  std::string list;
  for (const char* w : words) {
    if (a.is(w)) return "";
    if (!list.empty()) list += ", ";
    list += w;
  }
  return std::string(what) + " must be one of " + list + ", not " + quote(a.text);
}

std::string want_name(const ScenarioArg& a, const char* what) {
  return a.text.empty() ? std::string(what) + " must not be empty" : "";
}

std::string want_key_name(const ScenarioArg& a, const char* what) {
  if (is_key_name(a.text)) return "";
  // The exact spelling is required, and a name that differs only in case is offered as a hint.
  std::string near = key_name_ignoring_case(a.text);
  return std::string(what) + " must be a key name such as Delete, Escape, LeftAlt, A or F5, not " +
         quote(a.text) + (near.empty() ? "" : " (did you mean " + quote(near) + "?)");
}

std::string want_file(const ScenarioArg& a, const char* what) {
  if (!a.file())
    return std::string(what) + " must be @FILE (a file next to the script), not " + quote(a.text);
  return "";
}

std::string want_method(const ScenarioArg& a) {
  if (a.text.empty() || a.text.size() > 20) return "METHOD must be a word such as GET or POST";
  for (char c : a.text)
    if (c < 'A' || c > 'Z')
      return "METHOD must be upper-case letters such as GET or POST, not " + quote(a.text);
  return "";
}

std::string want_target(const ScenarioArg& a) {
  if (a.text.empty() || a.text[0] != '/')
    return "TARGET must be a path with query starting with /, not " + quote(a.text);
  for (char c : a.text) {
    // Unsigned, so that bytes from 0x80 up pass and are not taken for control characters.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return "TARGET must not hold blanks or control characters";
  }
  return "";
}

// A path under the output folder: relative, without "..".
std::string want_relative_path(const ScenarioArg& a, const char* what) {
  if (a.text.empty()) return std::string(what) + " must not be empty";
  std::filesystem::path p(a.text);
  if (p.is_absolute()) return std::string(what) + " must be relative to the output folder";
  // Compares whole path components: a..b is accepted, while shots/../a.png is refused even though
  // it would stay inside the folder.
  for (const auto& part : p)
    if (part == "..") return std::string(what) + " must not leave the output folder (\"..\")";
  return "";
}

std::string want_orientation(const ScenarioArg& a) {
  return want_one_of(a, "ORIENTATION",
                     {"portrait", "portrait-upside-down", "landscape-left", "landscape-right"});
}

std::string want_bool(const ScenarioArg& a, const char* what) {
  return want_one_of(a, what, {"true", "false"});
}

// The order of the list decides which message is shown. All checks in it have already run by then,
// so none may rely on an earlier one having passed, and an optional argument needs its own test
// before it is read.
std::string first_error(std::initializer_list<std::string> errors) {
  for (const std::string& e : errors)
    if (!e.empty()) return e;
  return "";
}

}  // namespace snowy::sim
