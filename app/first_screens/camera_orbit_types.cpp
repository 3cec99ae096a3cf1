/*
 * Registers each record as one text field with a getter that formats it and a setter that parses
 * it, where an empty result means success. The lambdas keep a reference, so the record has to
 * outlive the registered field.
 */
#include "app/first_screens/camera_orbit_types.h"

#include <sstream>

#include "platform/core/fields.h"

void add_range_field(snowy::Fields& fields, const char* name, Range& range) {
  fields.add(
      name,
      [&range] {
        return snowy::format_field_value(snowy::Vec2{range.min, range.max});
      },
      [&range](const std::string& text) -> std::string {
        auto v = snowy::parse_field_vec2(text);
        if (!v) return "\"" + text + "\" is not two numbers (MIN MAX)";
        range = {v->x, v->y};
        return "";
      });
}

void add_mouse_settings_field(snowy::Fields& fields, const char* name, MouseSettings& settings) {
  fields.add(
      name,
      [&settings] {
        return std::to_string(settings.mouseButtonID) + " " +
               snowy::format_field_value(settings.pointerSensitivity) + " " +
               snowy::format_field_value(settings.wheelSensitivity);
      },
      [&settings](const std::string& text) -> std::string {
        std::istringstream in(text);
        // Parsing into a temporary leaves the settings untouched when a later number is bad.
        MouseSettings s;
        std::string rest;
        // A fourth word is refused as well, as in "0 10 10 5".
        if (!(in >> s.mouseButtonID >> s.pointerSensitivity >> s.wheelSensitivity) || (in >> rest))
          return "\"" + text + "\" is not BUTTON POINTER WHEEL";
        settings = s;
        return "";
      });
}
