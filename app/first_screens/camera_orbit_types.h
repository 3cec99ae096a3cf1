#pragma once
// Value records of the orbit cameras (Control, SmoothCameraOrbit), constructed from their fields
// in this order.

#include <cstdint>

struct MouseSettings {
  int32_t mouseButtonID = 0;
  float pointerSensitivity = 0;
  float wheelSensitivity = 0;
};

struct Range {
  float min = 0;
  float max = 0;
};

namespace snowy {
class Fields;
}

// A Range field reads and writes as "MIN MAX"; MouseSettings as "BUTTON POINTER WHEEL".
void add_range_field(snowy::Fields& fields, const char* name, Range& range);
void add_mouse_settings_field(snowy::Fields& fields, const char* name, MouseSettings& settings);
